#include "shared/MarlHistory.h"

#include "shared/ParameterGesture.h"

#include <algorithm>

namespace mw
{

namespace
{
// True only on the message thread of an existing message manager; never creates one.
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

MarlHistory::MarlHistory (juce::AudioProcessor& processor, int numSlots)
{
    for (auto* p : processor.getParameters())
        params.push_back (p);

    for (auto* p : params)
        p->addListener (this);

    slots.resize ((size_t) std::max (0, numSlots));
    current.values = capture();
    startTimer (100);
}

MarlHistory::~MarlHistory()
{
    stopTimer();

    for (auto* p : params)
        p->removeListener (this);
}

MarlHistory::Snapshot MarlHistory::capture() const
{
    Snapshot s;
    s.reserve (params.size());

    for (auto* p : params)
        s.push_back (p->getValue());

    return s;
}

MarlHistory::State MarlHistory::captureState() const
{
    return { capture(), captureLabel ? captureLabel() : Label {} };
}

void MarlHistory::pushBounded (std::deque<State>& stack, const State& s)
{
    stack.push_back (s);

    while (stack.size() > maxUndo)
        stack.pop_front();
}

void MarlHistory::notifyChange()
{
    if (onChange)
        onChange();
}

//==================================================================================================
void MarlHistory::commit()
{
    pending = false;
    auto s = captureState();

    // Edits that cancelled out (a knob moved away and back) are no step at all, and neither is a
    // new name for the same sound: the baseline only takes the name.
    if (s.values == current.values)
    {
        current.label = std::move (s.label);
        return;
    }

    pushBounded (undoStack, current);
    redoStack.clear();
    current = std::move (s);
    notifyChange();
}

void MarlHistory::commitIfSettled()
{
    if (pending && gestureDepth == 0)
        commit();
}

void MarlHistory::step (std::deque<State>& from, std::deque<State>& to)
{
    if (from.empty())
        return;

    pushBounded (to, current);
    auto target = std::move (from.back());
    from.pop_back();
    restore (target);
    notifyChange();
}

// The state's values, then its label: the label's own values are those the parameters hold.
void MarlHistory::restore (const State& state)
{
    apply (state.values);
    current.label = state.label;

    if (restoreLabel)
        restoreLabel (state.label);
}

void MarlHistory::undo()
{
    commitIfSettled();
    step (undoStack, redoStack);
}

void MarlHistory::redo()
{
    commitIfSettled();
    step (redoStack, undoStack);
}

void MarlHistory::apply (const Snapshot& snapshot)
{
    struct RestoreApplying
    {
        bool& flag;
        bool saved;
        ~RestoreApplying() { flag = saved; }
    } restore { applying, applying };

    applying = true;

    const auto n = std::min (snapshot.size(), params.size());

    for (size_t i = 0; i < n; ++i)
        setAsGesture (*params[i], snapshot[i]);

    // The parameters quantise what they are given (choices, switches): keep what they hold.
    current.values = capture();
}

//==================================================================================================
void MarlHistory::selectSlot (int index)
{
    if (slots.empty())
        return;

    const int k = std::clamp (index, 0, (int) slots.size() - 1);

    if (k == activeSlotIndex)
        return;

    commitIfSettled();
    slots[(size_t) activeSlotIndex] = captureState();  // the slot being left keeps what is heard now
    activeSlotIndex = k;

    const auto& target = slots[(size_t) k];

    // A slot never used starts as a copy of the current sound: nothing to apply, and it is
    // filled when it is left. A slot equal to the baseline needs no step either, only its name.
    if (! target.empty())
    {
        if (target.values != current.values)
        {
            pushBounded (undoStack, current);
            redoStack.clear();
        }
        restore (target);   // writes only the parameters that differ
    }

    notifyChange();
}

void MarlHistory::copyToOtherSlot()
{
    if (slots.empty())
        return;

    slots[(size_t) (activeSlotIndex + 1) % slots.size()] = captureState();
    notifyChange();
}

//==================================================================================================
void MarlHistory::requestReset()
{
    if (onMessageThread())
        doReset();
    else
        resetRequested = true;
}

void MarlHistory::doReset()
{
    undoStack.clear();
    redoStack.clear();

    for (auto& s : slots)
        s = {};

    pending = false;
    current = captureState();
    notifyChange();
}

//==================================================================================================
void MarlHistory::parameterValueChanged (int, float)
{
    // Host automation, the audio thread, or a processor built before the message manager:
    // only the atomic is touched here, the baseline follows at the next quiet tick.
    if (! onMessageThread())
    {
        changedOffThread = true;
        return;
    }

    if (applying)
        return;

    pending = true;
    idleTicks = 0;
}

void MarlHistory::labelChanged()
{
    // The same road as a parameter edit: recorded at the next commit, or moving the baseline
    // when it comes from another thread (a host choosing a program).
    parameterValueChanged (-1, 0.0f);
}

void MarlHistory::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (! onMessageThread() || applying)
        return;

    gestureDepth = gestureIsStarting ? gestureDepth + 1 : std::max (0, gestureDepth - 1);
    idleTicks = 0;
}

void MarlHistory::timerCallback()
{
    if (resetRequested.exchange (false))
        doReset();

    if (pending)
    {
        if (gestureDepth != 0)
            return;  // the user is still dragging

        // The third tick after the last edit or gesture event: 200 to 300 ms after release.
        if (idleTicks++ > 1)
            commit();
    }
    else if (changedOffThread.exchange (false))
    {
        current = captureState();
    }
}

} // namespace mw
