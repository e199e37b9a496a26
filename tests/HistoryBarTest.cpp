// The history bar over a real processor's edit history: its layout, the undo/redo keys, the
// comparison slots, and what its buttons show. The history's timer is ticked by hand.

#include "plugin/PluginProcessor.h"
#include "shared/ui/MarlHistoryBar.h"
#include "shared/ui/Palette.h"
#include "support/PixelProbe.h"

#include <gtest/gtest.h>

namespace
{

namespace C = mw::ui::C;
using tw::test::closeTo;

constexpr int cmd = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// Joins a bar to the history of a complete processor, so a click or key travels through the bar
// into the history and on to the parameters. The history's timer is stopped and no message loop
// runs, so nothing commits or refreshes unless a call causes it.
class HistoryBarTest : public ::testing::Test
{
protected:
    HistoryBarTest() { history.stopTimer(); }

    float decay() const { return processor.apvts.getRawParameterValue ("decay")->load(); }

    void setDecay (float plain)
    {
        auto* p = processor.apvts.getParameter ("decay");
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // Stands in for the 100 ms timer, one call per tick. The history commits on the third tick
    // without a new write, so two ticks leave an edit pending and three settle it.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            history.timerCallback();
    }

    // A settled edit: written, then committed on the third quiet tick.
    void edit (float plain)
    {
        setDecay (plain);
        tick (3);
    }

    bool press (int modifiers, int keyCode) { return bar.handleKey (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0)); }

    // Order matters: the bar is built on the processor's history, and destruction in reverse order
    // removes the bar first.
    tw::ThudwellProcessor processor;
    mw::MarlHistory& history = processor.history;
    mw::MarlHistoryBar bar { history };
};

//==================================================================================================
TEST_F (HistoryBarTest, ButtonsScaleDownTogetherAndTheCopyButtonTakesTheRest)
{
    // x and width of UNDO, REDO, A, B and the copy button, and the divider's x.
    struct Span { int x, w; };
    // The spans fit one scale, width / 214 capped at 1. At 190 that is 0.888, so 46 becomes 40.8,
    // rounded to 41, and 26 becomes 23.1, rounded to 23. At 300 nothing grows except the copy
    // button, which ends 3 px before the right edge in each row: 166 + 131 = 297, and 148 + 39 =
    // 187.
    struct Case { int width; Span undo, redo, a, b, copy; int divider; };
    const Case cases[] = {
        { 300, { 3, 46 }, { 51, 46 }, { 108, 26 }, { 136, 26 }, { 166, 131 }, 102 },
        { 214, { 3, 46 }, { 51, 46 }, { 108, 26 }, { 136, 26 }, { 166, 45 }, 102 },
        { 190, { 3, 41 }, { 46, 41 }, { 96, 23 }, { 121, 23 }, { 148, 39 }, 91 },   // the panel's bar
        { 120, { 3, 26 }, { 31, 26 }, { 63, 15 }, { 80, 15 }, { 97, 20 }, 60 },
        { 60, { 3, 13 }, { 18, 13 }, { 34, 7 }, { 43, 7 }, { 51, 6 }, 32 },
    };

    auto expectSpan = [] (const juce::Component& c, Span s, int width, const char* name)
    {
        EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (s.x, 3, s.w, 20)) << name << " at width " << width;
    };

    for (const auto& c : cases)
    {
        bar.setSize (c.width, 26);
        expectSpan (bar.undoButton, c.undo, c.width, "UNDO");
        expectSpan (bar.redoButton, c.redo, c.width, "REDO");
        expectSpan (bar.slotButtons[0], c.a, c.width, "A");
        expectSpan (bar.slotButtons[1], c.b, c.width, "B");
        expectSpan (bar.copyButton, c.copy, c.width, "copy");
        EXPECT_EQ (bar.dividerX, c.divider) << c.width;
    }

    // Insets of 3 px on both sides of a 4 px bar would leave -2, so the layout has to stop at
    // zero.
    bar.setSize (4, 4);
    EXPECT_EQ (bar.copyButton.getWidth(), 0);
    EXPECT_EQ (bar.undoButton.getHeight(), 0);
}

TEST_F (HistoryBarTest, TwoSlotsCompareAAndBWithACopyButton)
{
    EXPECT_TRUE (bar.slotButtons[0].isVisible());
    EXPECT_TRUE (bar.slotButtons[1].isVisible());
    EXPECT_FALSE (bar.slotButtons[2].isVisible());
    EXPECT_FALSE (bar.slotButtons[3].isVisible());
    EXPECT_TRUE (bar.copyButton.isVisible());

    EXPECT_EQ (bar.undoButton.getButtonText(), "UNDO");
    EXPECT_EQ (bar.slotButtons[1].getButtonText(), "B");
    EXPECT_EQ (bar.slotButtons[1].getTooltip(), "Compare: settings B");
    EXPECT_EQ (bar.undoButton.getTooltip(), "Undo the last change (Cmd/Ctrl+Z)");
    EXPECT_EQ (bar.redoButton.getTooltip(), "Redo (Cmd/Ctrl+Shift+Z)");
    EXPECT_EQ (bar.copyButton.getTooltip(), "Copy the settings you hear now into the other slot");

    EXPECT_TRUE (bar.slotButtons[0].getToggleState());
    EXPECT_EQ (bar.copyButton.getButtonText(), "A>B");

    // Calling onClick runs the handler at once, without a mouse event. The checks follow directly,
    // so the handler itself must have updated the lit slot and the copy label.
    bar.slotButtons[1].onClick();
    EXPECT_TRUE (bar.slotButtons[1].getToggleState());
    EXPECT_FALSE (bar.slotButtons[0].getToggleState());
    EXPECT_EQ (bar.copyButton.getButtonText(), "B>A");

    bar.slotButtons[0].onClick();
    EXPECT_TRUE (bar.slotButtons[0].getToggleState());
    EXPECT_EQ (bar.copyButton.getButtonText(), "A>B");
}

TEST_F (HistoryBarTest, CopyButtonPutsWhatIsHeardIntoTheOtherSlot)
{
    // Slot A is active: 420 is copied to B, then 150 changes only A. Had the second edit reached B
    // as well, switching to B would not bring 420 back.
    edit (420.0f);
    bar.copyButton.onClick();
    edit (150.0f);

    bar.slotButtons[1].onClick();
    EXPECT_NEAR (decay(), 420.0f, 0.01f);
    bar.slotButtons[0].onClick();
    EXPECT_NEAR (decay(), 150.0f, 0.01f);
}

TEST_F (HistoryBarTest, EveryButtonSaysWhatItDoesAndTheCopyHelpFollowsItsDirection)
{
    auto help = [] (juce::Component& c) { return c.getProperties()["help"].toString(); };
    // The operating system type is a set of flags in which each macOS version includes the MacOSX
    // bit, so the bit is masked out instead of comparing for equality.
    const auto ctrl = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0 ? "Cmd" : "Ctrl";

    EXPECT_EQ (help (bar.undoButton), "Take back the last change: a knob, a preset, the words, SURPRISE ME... ("
                                          + juce::String (ctrl) + "+Z)");
    EXPECT_EQ (help (bar.redoButton), "Bring back what UNDO took back (" + juce::String (ctrl) + "+Shift+Z).");
    EXPECT_EQ (help (bar.slotButtons[0]), "Compare: switch to the sound in A. What you change while A is lit stays in A.");
    EXPECT_EQ (help (bar.slotButtons[1]), "Compare: switch to the sound in B (at first a copy of what you hear). "
                                          "What you change while B is lit stays in B.");
    EXPECT_EQ (help (bar.copyButton), "Copy the sound you hear now into B, to try changes on one and compare.");

    bar.slotButtons[1].onClick();
    EXPECT_EQ (bar.copyButton.getButtonText(), "B>A");
    EXPECT_EQ (help (bar.copyButton), "Copy the sound you hear now into A, to try changes on one and compare.");

    mw::MarlHistory fourSlots (processor, 4);
    fourSlots.stopTimer();
    mw::MarlHistoryBar snapshots (fourSlots);
    EXPECT_EQ (help (snapshots.slotButtons[2]),
               "Snapshot C: switch to compare. One you have not used yet starts as a copy of what you hear now.");
}

TEST_F (HistoryBarTest, FourSlotsAreSnapshotsWithoutTheCopyButton)
{
    mw::MarlHistory fourSlots (processor, 4);
    fourSlots.stopTimer();
    mw::MarlHistoryBar snapshots (fourSlots);
    snapshots.setSize (214, 26);

    EXPECT_FALSE (snapshots.copyButton.isVisible());

    // At width 214 the slots start at 108 and the right inset ends them at 211. That leaves 103
    // px, or 97 without the gaps, and a quarter rounded down is 24. Each slot starts 24 + 2 = 26
    // px after the one before, so the last ends at 210.
    for (int i = 0; i < 4; ++i)
    {
        auto& b = snapshots.slotButtons[(size_t) i];
        EXPECT_TRUE (b.isVisible()) << i;
        EXPECT_TRUE (b.getTooltip().startsWith ("Snapshot: switch to compare.")) << i;
        // What is left after the divider, less three 2 px gaps, in four equal parts.
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (108 + 26 * i, 3, 24, 20)) << i;
    }

    snapshots.slotButtons[3].onClick();
    EXPECT_EQ (fourSlots.activeSlot(), 3);
    EXPECT_TRUE (snapshots.slotButtons[3].getToggleState());

    // Too narrow for the gaps: the slots shrink to nothing instead of walking backwards.
    snapshots.setSize (112, 26);
    for (const auto& b : snapshots.slotButtons)
        EXPECT_GE (b.getX(), snapshots.dividerX);
}

//==================================================================================================
TEST_F (HistoryBarTest, UndoAndRedoAreEnabledWhileTheirStacksHoldSteps)
{
    auto expectEnabled = [this] (bool undo, bool redo, const char* when)
    {
        EXPECT_EQ (bar.undoButton.isEnabled(), undo) << when;
        EXPECT_EQ (bar.redoButton.isEnabled(), redo) << when;
    };

    expectEnabled (false, false, "fresh");

    edit (300.0f);
    // The commit alone does not reach the buttons: they keep the state from the last refresh.
    expectEnabled (false, false, "before the bar looks again");
    bar.refresh();   // what its 200 ms timer does
    expectEnabled (true, false, "after an edit");

    bar.undoButton.onClick();
    expectEnabled (false, true, "after undo");

    bar.redoButton.onClick();
    expectEnabled (true, false, "after redo");
    EXPECT_NEAR (decay(), 300.0f, 0.01f);
}

TEST_F (HistoryBarTest, ShortcutsUndoAndRedoAndOtherKeysAreLeftAlone)
{
    enum Effect { none, undone, redone };
    struct Case { const char* name; int modifiers, key; bool used; Effect effect; };
    // The rows pair each shortcut with near misses. Alt rules out both Cmd+Z and Cmd+Y, and Shift
    // is accepted with Z but not with Y. Z + 256 has the same low byte as Z, so it would match if
    // the key code were cut down to one byte.
    const Case cases[] = {
        { "Cmd+Z", cmd, 'Z', true, undone },          { "Cmd+z", cmd, 'z', true, undone },
        { "Cmd+Shift+Z", cmd | shift, 'Z', true, redone }, { "Cmd+Y", cmd, 'Y', true, redone },
        { "Cmd+y", cmd, 'y', true, redone },          { "Cmd+Alt+Z", cmd | alt, 'Z', false, none },
        { "Shift+Z", shift, 'Z', false, none },       { "Z", 0, 'Z', false, none },
        { "Cmd+X", cmd, 'X', false, none },           { "Cmd+Shift+Y", cmd | shift, 'Y', false, none },
        { "Cmd+Alt+Y", cmd | alt, 'Y', false, none }, { "Cmd+(Z+256)", cmd, 'Z' + 256, false, none },
    };

    for (const auto& c : cases)
    {
        // One step each way: 100 undoes to the start, redoes to 200.
        const float start = decay();
        edit (100.0f);
        edit (200.0f);
        // After this the value is 100 with 200 waiting on the redo stack, so undo, redo and an
        // ignored key end at three different values.
        history.undo();

        EXPECT_EQ (press (c.modifiers, c.key), c.used) << c.name;
        const float expected = c.effect == undone ? start : c.effect == redone ? 200.0f : 100.0f;
        EXPECT_NEAR (decay(), expected, 0.01f) << c.name;
        EXPECT_EQ (bar.undoButton.isEnabled(), history.undoDepth() > 0) << c.name << ": not refreshed";

        // The rows share one history. The reset makes the row's last value the new baseline, so
        // start is written and committed on top of it. Left pending, it would merge with the next
        // row's edit to 100, and undo would then lead back to this row's last value instead of
        // start.
        history.doReset();
        setDecay (start);
        history.commit();
    }
}

TEST_F (HistoryBarTest, UndoKeyWithNothingToUndoIsStillConsumed)
{
    const auto before = history.capture();
    EXPECT_TRUE (press (cmd, 'Z'));
    EXPECT_EQ (history.capture(), before);
    // An undo on an empty stack must not leave the current state behind as a redo step.
    EXPECT_EQ (history.redoDepth(), 0u);
    EXPECT_FALSE (bar.undoButton.isEnabled());
}

TEST_F (HistoryBarTest, UndoRightAfterLettingGoOfAKnobTakesThatMoveBack)
{
    const float start = decay();
    auto* p = processor.apvts.getParameter ("decay");
    // The gesture joins both writes into one step. One tick after release the edit is still
    // pending, so undo has to commit it first and then step back; redo therefore returns to 330,
    // the last value, and not to 250.
    p->beginChangeGesture();
    setDecay (250.0f);
    setDecay (330.0f);
    p->endChangeGesture();
    tick();   // 100 ms later: not committed yet

    ASSERT_TRUE (history.hasPendingEdit());
    EXPECT_TRUE (press (cmd, 'Z'));
    EXPECT_NEAR (decay(), start, 0.01f);
    EXPECT_TRUE (bar.redoButton.isEnabled());

    EXPECT_TRUE (press (cmd | shift, 'Z'));
    EXPECT_NEAR (decay(), 330.0f, 0.01f);
}

//==================================================================================================
// The look of the bar's buttons, drawn straight into images.

TEST_F (HistoryBarTest, ButtonCapsShowToggledPressedAndHoveredStates)
{
    struct Case { const char* name; bool toggled, over, down; juce::Colour fill; };
    // The later rows also set the weaker flags: pressed comes with hover, and toggled comes with
    // both, so they check the order of precedence toggled, pressed, hovered.
    const Case cases[] = {
        { "idle", false, false, false, C::panel },
        { "hovered", false, true, false, C::panelHi },
        { "pressed", false, true, true, juce::Colour (0xffe7eaed) },   // 255 - (255 - c) / 1.2, truncated
        { "toggled", true, true, true, C::orange },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize (40, 20);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        tw::test::Canvas canvas (40, 20);
        // Red is passed as the button's background colour but expected in no row, so the look must
        // choose its own fill.
        bar.look.drawButtonBackground (canvas.g, button, juce::Colours::red, c.over, c.down);

        EXPECT_EQ (canvas.at (20, 10), c.fill) << c.name;
        EXPECT_LT (canvas.at (0, 0).getAlpha(), 128) << c.name << ": the corners are rounded";
    }
}

TEST_F (HistoryBarTest, ButtonTextIsDarkWhenToggledAndDimWhenDisabled)
{
    // The most opaque pixel of the drawn text carries its colour.
    auto textColour = [this] (juce::TextButton& button)
    {
        tw::test::Canvas canvas (46, 20);
        bar.look.drawButtonText (canvas.g, button, false, false);
        juce::Colour strongest;

        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 46; ++x)
                if (canvas.at (x, y).getAlpha() > strongest.getAlpha())
                    strongest = canvas.at (x, y);

        return strongest;
    };

    struct Case { const char* name; bool toggled, enabled; juce::Colour colour; };
    // Alpha 0x80 is 128 of 255, about half. The last row is toggled and disabled at once, and its
    // dark text is expected undimmed, so the toggle outranks the disabled state.
    const Case cases[] = {
        { "normal", false, true, C::text },
        { "toggled", true, true, C::dark },
        { "disabled", false, false, C::textDim.withAlpha ((juce::uint8) 0x80) },
        { "toggled wins", true, false, C::dark },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button ("UNDO");
        button.setSize (46, 20);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        EXPECT_TRUE (closeTo (textColour (button), c.colour, 8)) << c.name << ": " << textColour (button).toDisplayString (true);
    }
}

TEST_F (HistoryBarTest, PaintsADarkBarWithADivider)
{
    bar.setSize (214, 26);
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);

    EXPECT_TRUE (closeTo (image.getPixelAt (bar.dividerX, 13), C::chromeLo, 2));
    // Two pixels right of the divider is x = 104, short of slot A at 108, so this samples the
    // bar's own fill. Alpha 0xd9 is 217 of 255, about 85 percent.
    const auto background = image.getPixelAt (bar.dividerX + 2, 13);
    EXPECT_TRUE (closeTo (background, C::dark.withAlpha ((juce::uint8) 0xd9), 2)) << background.toDisplayString (true);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x80) << "rounded corners";
    // Slot A spans 108 to 133, so x = 112 hits its cap near the left edge, away from the middle at
    // 121.
    EXPECT_TRUE (closeTo (image.getPixelAt (112, 13), C::orange, 2)) << "the active slot";
}

} // namespace
