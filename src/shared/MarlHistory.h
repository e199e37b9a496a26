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

    static constexpr size_t maxUndo = 100;

    // Observes every parameter the processor has now; numSlots comparison slots start unused.
    MarlHistory (juce::AudioProcessor& processor, int numSlots);
    ~MarlHistory() override;

    Snapshot capture() const;

    // Records the current state as one undo step unless it equals the baseline.
    void commit();
    // Commits a pending edit once no gesture is open, so undo and slot changes never lose it.
    void commitIfSettled();
    // Moves one snapshot from `from` to the parameters, keeping the state left in `to`.
    void step (std::deque<Snapshot>& from, std::deque<Snapshot>& to);
    void undo();
    void redo();
    // Writes a snapshot to the parameters without recording it as an edit.
    void apply (const Snapshot& snapshot);

    void selectSlot (int index);
    void copyToOtherSlot();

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

    std::vector<juce::AudioProcessorParameter*> params;
    std::deque<Snapshot> undoStack;
    std::deque<Snapshot> redoStack;
    Snapshot current;                   // last committed state: what the next commit compares with
    std::vector<Snapshot> slots;        // an empty snapshot is a slot not used yet
    int activeSlot = 0;
    bool pending = false;               // a message-thread edit waits to be committed
    bool applying = false;              // our own writes are not edits
    int gestureDepth = 0;
    int idleTicks = 0;
    std::atomic<bool> changedOffThread { false };
    std::atomic<bool> resetRequested { false };

private:
    void notifyChange();
    static void pushBounded (std::deque<Snapshot>& stack, const Snapshot& s);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlHistory)
};

} // namespace mw
