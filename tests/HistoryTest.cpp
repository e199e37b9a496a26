// The edit history: one undo step per settled edit, automation that moves only the baseline,
// bounded stacks, and the A/B slot rules.

#include "plugin/PluginProcessor.h"
#include "shared/MarlHistory.h"
#include "support/MessageLoop.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using tw::test::ParameterHost;

// The history's timer is stopped and ticked by hand, so commits are checked by tick count.
class HistoryTest : public ::testing::Test
{
protected:
    HistoryTest() { history.stopTimer(); }

    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            history.timerCallback();
    }

    // A knob drag as a slider attachment performs it: one gesture around several writes.
    void drag (const juce::String& id, std::initializer_list<float> plainValues)
    {
        auto* p = host.apvts.getParameter (id);
        p->beginChangeGesture();

        for (auto v : plainValues)
        {
            host.setPlain (id, v);
            tick();  // the timer keeps running during the drag
        }

        p->endChangeGesture();
    }

    // One settled edit: written, then left alone until it is committed.
    void edit (const juce::String& id, float plain)
    {
        host.setPlain (id, plain);
        tick (3);
    }

    ParameterHost host;
    mw::MarlHistory history { host, 2 };
};

TEST_F (HistoryTest, ObservesEveryParameterInProcessorOrder)
{
    ASSERT_EQ (history.observedParameters().size(), (size_t) host.getParameters().size());
    EXPECT_EQ (history.observedParameters().front(), host.getParameters()[0]);
    EXPECT_EQ (history.observedParameters().back(), host.getParameters().getLast());
    EXPECT_EQ (history.committedValues(), history.capture());
    EXPECT_EQ (history.numSlots(), 2u);
}

TEST_F (HistoryTest, KnobDragIsOneStepCommittedOnTheThirdQuietTick)
{
    const float before = host.plain ("decay");
    drag ("decay", { 100.0f, 200.0f, 300.0f, 500.0f });

    EXPECT_TRUE (history.hasPendingEdit());
    tick (2);
    EXPECT_EQ (history.undoDepth(), 0u) << "committed before the third tick";
    tick();
    ASSERT_EQ (history.undoDepth(), 1u);
    EXPECT_FALSE (history.hasPendingEdit());

    tick (10);
    EXPECT_EQ (history.undoDepth(), 1u);

    history.undo();
    EXPECT_NEAR (host.plain ("decay"), before, 0.01f);
    EXPECT_EQ (history.redoDepth(), 1u);
}

TEST_F (HistoryTest, OpenGestureHoldsTheCommitAndAStrayEndDoesNotUnderflow)
{
    auto* p = host.apvts.getParameter ("decay");
    history.parameterGestureChanged (p->getParameterIndex(), false);  // a host's end without a start
    EXPECT_EQ (history.openGestures(), 0);

    p->beginChangeGesture();
    host.setPlain ("decay", 321.0f);
    tick (20);
    EXPECT_EQ (history.undoDepth(), 0u);

    history.undo();  // not settled: must not commit half a drag
    EXPECT_TRUE (history.hasPendingEdit());
    EXPECT_NEAR (host.plain ("decay"), 321.0f, 0.01f);

    p->endChangeGesture();
    tick (3);
    EXPECT_EQ (history.undoDepth(), 1u);
}

TEST_F (HistoryTest, RunningTimerCommitsAfterRelease)
{
    history.startTimer (100);
    drag ("decay", { 250.0f });

    tw::test::runMessagesUntil ([&] { return history.undoDepth() > 0; });
    EXPECT_EQ (history.undoDepth(), 1u);
}

TEST_F (HistoryTest, AwayAndBackRecordsNothing)
{
    const float before = host.plain ("pitch_amt");
    drag ("pitch_amt", { before + 10.0f, before + 20.0f, before });
    tick (5);

    EXPECT_FALSE (history.hasPendingEdit());
    EXPECT_EQ (history.undoDepth(), 0u);
}

TEST_F (HistoryTest, StacksKeepTheNewestHundred)
{
    const float first = 50.0f;

    for (int i = 0; i < 101; ++i)
        edit ("decay", first + (float) i);

    ASSERT_EQ (history.undoDepth(), mw::MarlHistory::maxUndo);

    for (int i = 0; i < 150; ++i)
        history.undo();

    // The step back to the state before the first edit was dropped.
    EXPECT_NEAR (host.plain ("decay"), first, 0.01f);
    EXPECT_EQ (history.redoDepth(), mw::MarlHistory::maxUndo);
}

TEST_F (HistoryTest, NewEditAfterUndoClearsRedo)
{
    edit ("decay", 100.0f);
    edit ("decay", 200.0f);
    history.undo();
    ASSERT_EQ (history.redoDepth(), 1u);

    edit ("decay", 300.0f);
    EXPECT_EQ (history.redoDepth(), 0u);

    history.redo();  // nothing to redo
    EXPECT_NEAR (host.plain ("decay"), 300.0f, 0.01f);
}

TEST_F (HistoryTest, UndoWhilePendingCommitsFirst)
{
    edit ("decay", 100.0f);
    host.setPlain ("decay", 200.0f);
    tick();  // released less than 300 ms ago
    ASSERT_TRUE (history.undoDepth() == 1u && history.hasPendingEdit());

    history.undo();
    EXPECT_NEAR (host.plain ("decay"), 100.0f, 0.01f);
    EXPECT_EQ (history.undoDepth(), 1u);

    history.redo();
    EXPECT_NEAR (host.plain ("decay"), 200.0f, 0.01f);
}

TEST_F (HistoryTest, AutomationFromAnotherThreadMovesOnlyTheBaseline)
{
    const float before = host.plain ("decay");
    edit ("decay", 100.0f);

    std::thread audio ([this] { host.setPlain ("decay", 400.0f); });
    audio.join();

    EXPECT_FALSE (history.hasPendingEdit());
    EXPECT_TRUE (history.hasOffThreadChange());
    tick (5);
    EXPECT_EQ (history.undoDepth(), 1u);
    EXPECT_EQ (history.committedValues(), history.capture());

    // Undo returns to the state before the user's edit; redo brings back the automated one.
    history.undo();
    EXPECT_NEAR (host.plain ("decay"), before, 0.01f);
    history.redo();
    EXPECT_NEAR (host.plain ("decay"), 400.0f, 0.01f);
}

TEST_F (HistoryTest, ApplyQuantisesAndCoversTheCommonLength)
{
    auto s = history.capture();
    auto* key = host.apvts.getParameter ("key");
    const auto keyIndex = (size_t) host.getParameters().indexOf (key);
    s[keyIndex] = 0.37f;          // between two choices
    s.resize (keyIndex + 1);      // shorter than the parameter list

    history.apply (s);
    EXPECT_FALSE (history.hasPendingEdit()) << "the history's own writes are no edit";
    EXPECT_EQ (history.committedValues(), history.capture());
    EXPECT_NE (history.committedValues()[keyIndex], 0.37f);
    EXPECT_NEAR (host.plain ("key"), 4.0f, 0.01f);  // 0.37 of 0..11, rounded

    history.apply (s);  // everything already matches: nothing is written
    history.apply ({}); // an empty snapshot changes nothing
    tick (5);
    EXPECT_EQ (history.undoDepth(), 0u);
}

TEST_F (HistoryTest, ResetRequestFromAnotherThreadWaitsForTheTimer)
{
    edit ("decay", 100.0f);
    history.copyToOtherSlot();

    std::thread other ([this] { history.requestReset(); });
    other.join();
    EXPECT_EQ (history.undoDepth(), 1u);

    tick();
    EXPECT_EQ (history.undoDepth(), 0u);
    EXPECT_TRUE (history.slot (1).empty());
}

//==================================================================================================
class HistorySlotTest : public HistoryTest
{
protected:
    // The parameter values of a slot, read back through the processor.
    float decayOf (const mw::MarlHistory::State& s) const
    {
        auto* p = host.apvts.getParameter ("decay");
        return p->convertFrom0to1 (s.values[(size_t) host.getParameters().indexOf (p)]);
    }
};

TEST_F (HistorySlotTest, SwitchingToAnUnusedSlotKeepsTheSoundAndRecordsNothing)
{
    edit ("decay", 150.0f);
    history.selectSlot (1);

    EXPECT_EQ (history.activeSlot(), 1);
    EXPECT_NEAR (host.plain ("decay"), 150.0f, 0.01f);
    EXPECT_EQ (history.undoDepth(), 1u);
    EXPECT_NEAR (decayOf (history.slot (0)), 150.0f, 0.01f);
    EXPECT_TRUE (history.slot (1).empty());

    history.selectSlot (0);  // B unchanged from A
    EXPECT_EQ (history.activeSlot(), 0);
    EXPECT_EQ (history.undoDepth(), 1u);
    EXPECT_NEAR (decayOf (history.slot (1)), 150.0f, 0.01f);
}

TEST_F (HistorySlotTest, SwitchingBackAfterEditingAppliesTheSlotAsOneStep)
{
    edit ("decay", 150.0f);
    history.selectSlot (1);
    host.setPlain ("decay", 600.0f);  // still pending when the user switches

    history.selectSlot (0);
    EXPECT_NEAR (host.plain ("decay"), 150.0f, 0.01f);
    EXPECT_NEAR (decayOf (history.slot (1)), 600.0f, 0.01f);
    // The pending edit on B, then the switch itself.
    EXPECT_EQ (history.undoDepth(), 3u);
    EXPECT_EQ (history.redoDepth(), 0u);

    history.undo();
    EXPECT_NEAR (host.plain ("decay"), 600.0f, 0.01f);

    history.selectSlot (1);  // B holds exactly what is heard now: only the slot changes
    EXPECT_EQ (history.undoDepth(), 2u);
}

TEST_F (HistorySlotTest, CopyToOtherSlotThenSelectingItRecordsNothing)
{
    edit ("decay", 150.0f);
    history.copyToOtherSlot();
    EXPECT_NEAR (decayOf (history.slot (1)), 150.0f, 0.01f);

    history.selectSlot (1);
    EXPECT_EQ (history.undoDepth(), 1u);
    EXPECT_NEAR (host.plain ("decay"), 150.0f, 0.01f);

    history.copyToOtherSlot();  // from B into A
    EXPECT_NEAR (decayOf (history.slot (0)), 150.0f, 0.01f);
}

TEST_F (HistorySlotTest, SlotIndexIsClampedToTheSlotsThereAre)
{
    int changes = 0;
    history.onChange = [&] { ++changes; };

    history.selectSlot (7);
    EXPECT_EQ (history.activeSlot(), 1);
    history.selectSlot (-3);
    EXPECT_EQ (history.activeSlot(), 0);
    history.selectSlot (0);  // already there
    EXPECT_EQ (changes, 2);
}

TEST_F (HistorySlotTest, ResetEmptiesStacksAndSlotsButKeepsTheActiveSlot)
{
    edit ("decay", 150.0f);
    history.selectSlot (1);
    edit ("decay", 250.0f);
    history.undo();

    history.requestReset();  // on the message thread: at once
    EXPECT_EQ (history.undoDepth(), 0u);
    EXPECT_EQ (history.redoDepth(), 0u);
    EXPECT_TRUE (history.slot (0).empty() && history.slot (1).empty());
    EXPECT_EQ (history.numSlots(), 2u);
    EXPECT_EQ (history.activeSlot(), 1);
    EXPECT_EQ (history.committedValues(), history.capture());
}

TEST (HistoryWithoutSlots, SlotOperationsDoNothing)
{
    ParameterHost host;
    mw::MarlHistory history { host, 0 };
    history.selectSlot (1);
    history.copyToOtherSlot();
    EXPECT_EQ (history.numSlots(), 0u);
    EXPECT_EQ (history.activeSlot(), 0);
}

//==================================================================================================
// The processor's own history: construction and every state load start it afresh.
namespace processor_history
{

void settle (mw::MarlHistory& h)
{
    for (int i = 0; i < 3; ++i)
        h.timerCallback();
}

TEST (ProcessorHistory, ConstructionAndStateLoadsLeaveStacksAndSlotsEmpty)
{
    tw::ThudwellProcessor proc;
    auto& h = proc.history;
    h.stopTimer();
    EXPECT_TRUE (h.undoDepth() == 0 && h.redoDepth() == 0);
    EXPECT_EQ (h.numSlots(), 2u);

    juce::MemoryBlock saved;
    proc.getStateInformation (saved);

    auto* decay = proc.apvts.getParameter ("decay");
    decay->setValueNotifyingHost (0.8f);
    settle (h);
    h.selectSlot (1);
    decay->setValueNotifyingHost (0.2f);
    settle (h);
    h.undo();
    ASSERT_FALSE (h.undoDepth() == 0 || h.redoDepth() == 0 || h.slot (0).empty());

    proc.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (h.undoDepth() == 0 && h.redoDepth() == 0);
    EXPECT_TRUE (h.slot (0).empty() && h.slot (1).empty());
    EXPECT_EQ (h.activeSlot(), 1);
    settle (h);
    EXPECT_EQ (h.undoDepth(), 0u) << "the restored values were recorded as an edit";

    // A host thread loading the state: the reset waits for the next tick.
    decay->setValueNotifyingHost (0.6f);
    settle (h);
    std::thread host ([&] { proc.setStateInformation (saved.getData(), (int) saved.getSize()); });
    host.join();
    EXPECT_EQ (h.undoDepth(), 1u);
    h.timerCallback();
    EXPECT_EQ (h.undoDepth(), 0u);
    EXPECT_EQ (h.committedValues(), h.capture());
}

TEST (ProcessorHistory, BuiltOffTheMessageThreadResetsAtTheFirstTick)
{
    std::unique_ptr<tw::ThudwellProcessor> proc;
    std::thread host ([&] { proc = std::make_unique<tw::ThudwellProcessor>(); });
    host.join();

    EXPECT_TRUE (proc->history.resetIsRequested());
    proc->history.timerCallback();
    EXPECT_FALSE (proc->history.resetIsRequested());
    EXPECT_EQ (proc->history.observedParameters().size(), (size_t) proc->getParameters().size());
}

} // namespace processor_history

} // namespace
