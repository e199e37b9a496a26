#pragma once

// Undo, redo and A/B comparison over every parameter of a plug-in. Shared by the maker's
// plug-ins: it knows nothing about what the parameters mean.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

namespace mw
{

class MarlHistory : public juce::AudioProcessorParameter::Listener,
                    public juce::Timer
{
public:
    // getValue() (normalised 0..1) of every observed parameter, in processor order.
    using Snapshot = std::vector<float>;

    // The name a plug-in gives the sound of a state (the preset it came from, say) and the values
    // the sound had when it got that name, so the name comes back with its state and can tell
    // whether the sound was edited since. The history keeps it beside the values, never reads it.
    struct Label
    {
        juce::String name;
        Snapshot named;
    };

    // One state of the history: the values, and the label they had.
    struct State
    {
        Snapshot values;
        Label label;

        bool empty() const noexcept { return values.empty(); }   // a slot not used yet
    };

    static constexpr size_t maxUndo = 100;

    // Observes every parameter the processor has now; numSlots comparison slots start unused.
    MarlHistory (juce::AudioProcessor& processor, int numSlots);
    ~MarlHistory() override;

    Snapshot capture() const;
    // The values and, when the plug-in labels its states, the label heard now.
    State captureState() const;

    // Records the current state as one undo step unless it equals the baseline.
    void commit();
    // Commits a pending edit once no gesture is open, so undo and slot changes never lose it.
    void commitIfSettled();
    void undo();
    void redo();
    // Writes a snapshot to the parameters without recording it as an edit.
    void apply (const Snapshot& snapshot);

    void selectSlot (int index);
    void copyToOtherSlot();

    // The label of the sound heard now changed (a preset chosen or renamed): like an edit it is
    // recorded with the next commit, and alone it is no undo step. Any thread.
    void labelChanged();

    // Forgets stacks and slots: at once on the message thread, else at the next timer tick.
    void requestReset();
    void doReset();

    //==============================================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void timerCallback() override;

    //==============================================================================================
    // Called after every change of the stacks or slots; may be empty.
    std::function<void()> onChange;

    // How the plug-in's label is read and put back; both empty: states carry an empty label.
    // Called on the message thread only.
    std::function<Label()> captureLabel;
    std::function<void (const Label&)> restoreLabel;

    //==============================================================================================
    // What the history holds now, for the buttons that show it.
    std::size_t undoDepth() const noexcept    { return undoStack.size(); }
    std::size_t redoDepth() const noexcept    { return redoStack.size(); }
    std::size_t numSlots() const noexcept     { return slots.size(); }
    const State& slot (std::size_t index) const { return slots.at (index); }   // empty: not used yet
    int activeSlot() const noexcept           { return activeSlotIndex; }
    // The state the next commit compares with.
    const Snapshot& committedValues() const noexcept { return current.values; }
    // The parameters observed, in processor order.
    const std::vector<juce::AudioProcessorParameter*>& observedParameters() const noexcept { return params; }
    // A message-thread edit waits to be committed.
    bool hasPendingEdit() const noexcept      { return pending; }
    // Gestures begun and not yet ended.
    int openGestures() const noexcept         { return gestureDepth; }
    // A change from another thread waits for the timer to move the baseline.
    bool hasOffThreadChange() const noexcept  { return changedOffThread.load(); }
    bool resetIsRequested() const noexcept    { return resetRequested.load(); }

private:
    std::vector<juce::AudioProcessorParameter*> params;
    std::deque<State> undoStack;
    std::deque<State> redoStack;
    State current;                      // last committed state: what the next commit compares with
    std::vector<State> slots;           // an empty state is a slot not used yet
    int activeSlotIndex = 0;
    bool pending = false;               // a message-thread edit waits to be committed
    bool applying = false;              // our own writes are not edits
    int gestureDepth = 0;
    int idleTicks = 0;
    std::atomic<bool> changedOffThread { false };
    std::atomic<bool> resetRequested { false };

    // Moves one state from `from` to the parameters, keeping the state left in `to`.
    void step (std::deque<State>& from, std::deque<State>& to);
    void notifyChange();
    void restore (const State& state);
    static void pushBounded (std::deque<State>& stack, const State& s);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlHistory)
};

} // namespace mw
