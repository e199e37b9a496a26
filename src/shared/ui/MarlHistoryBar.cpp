/*
 * Drives an undo history from a row of small buttons that step back, step forward, and switch or
 * copy between slots. Clicks and accepted keys act on the history first and then call refresh(),
 * which reads its state back into the buttons. A timer repeats that refresh, so changes made
 * elsewhere show up as well. The number of slots chooses between two layouts: the constructor
 * hides the buttons not needed and resized() places the rest, so both must get the same answer
 * from hasFewSlots().
 */
#include "shared/ui/MarlHistoryBar.h"

#include "shared/ui/Font.h"
#include "shared/ui/Palette.h"

#include <algorithm>

namespace mw
{

namespace
{
// The constructor indexes this by slot button, so it needs at least as many names as there are
// slot buttons.
constexpr const char* slotNames[] = { "A", "B", "C", "D" };
constexpr int fullWidth = 214;   // at this width and up every button has its natural size

// Accepts the key code of either case: for 'Z' that is 90 or 122. `upper` must be a capital
// letter.
bool isLetter (int keyCode, char upper)
{
    return keyCode == upper || keyCode == upper - 'A' + 'a';
}

// An exact match, not a test for the flags being present: an extra Alt or Shift makes it fail,
// which is what keeps undo and redo apart.
bool modifiersAre (const juce::KeyPress& key, int flags)
{
    return key.getModifiers().getRawFlags() == flags;
}

// Hover help, which the plug-in window shows in its status line from the "help" property.
juce::String commandKey() { return (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0 ? "Cmd" : "Ctrl"; }

juce::String undoHelp() { return "Take back the last change: a knob, a preset, the words, SURPRISE ME... (" + commandKey() + "+Z)"; }
juce::String redoHelp() { return "Bring back what UNDO took back (" + commandKey() + "+Shift+Z)."; }

// The first slot's text leaves out the remark about starting as a copy.
juce::String comparisonHelp (const juce::String& slot, bool firstSlot)
{
    return "Compare: switch to the sound in " + slot + (firstSlot ? "" : " (at first a copy of what you hear)")
           + ". What you change while " + slot + " is lit stays in " + slot + ".";
}

juce::String snapshotHelp (const juce::String& slot)
{
    return "Snapshot " + slot + ": switch to compare. One you have not used yet starts as a copy of what you hear now.";
}

juce::String copyHelp (const juce::String& otherSlot)
{
    return "Copy the sound you hear now into " + otherSlot + ", to try changes on one and compare.";
}

void setHelp (juce::Component& c, const juce::String& help) { c.getProperties().set ("help", help); }
} // namespace

//==================================================================================================
void MarlHistoryBar::Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool over, bool down)
{
    using namespace ui;
    // The first match wins: a lit button stays orange while hovered or pressed. The colour JUCE
    // passes in is ignored.
    const auto colour = button.getToggleState() ? C::orange
                      : down                    ? C::panelHi.brighter (0.2f)
                      : over                    ? C::panelHi
                                                : C::panel;
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    g.setColour (colour);
    // Inset by half a unit on each side. The limits at zero matter because resized() can give a
    // button no width at all.
    g.fillRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 4.0f);
}

void MarlHistoryBar::Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    using namespace ui;
    // Lit comes before disabled, so text on the orange fill is always dark.
    const auto colour = button.getToggleState() ? C::dark
                      : ! button.isEnabled()    ? C::textDim.withAlpha ((juce::uint8) 0x80)
                                                : C::text;
    g.setFont (font (11.0f, true));
    g.setColour (colour);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

//==================================================================================================
MarlHistoryBar::MarlHistoryBar (MarlHistory& historyToDrive) : history (historyToDrive)
{
    juce::Button* buttons[] = { &undoButton, &redoButton, &slotButtons[0], &slotButtons[1],
                                &slotButtons[2], &slotButtons[3], &copyButton };

    for (auto* b : buttons)
    {
        addAndMakeVisible (*b);
        // The button keeps only a pointer to `look`, which is why the destructor has to take it
        // back.
        b->setLookAndFeel (&look);
    }

    for (size_t i = 0; i < slotButtons.size(); ++i)
        slotButtons[i].setButtonText (slotNames[i]);

    // Two slots compare A with B and can copy one into the other; four are snapshots.
    if (hasFewSlots())
    {
        // Hiding must come after the loop above, which makes all seven buttons visible.
        slotButtons[2].setVisible (false);
        slotButtons[3].setVisible (false);
        slotButtons[0].setTooltip ("Compare: settings A");
        slotButtons[1].setTooltip ("Compare: settings B");
        setHelp (slotButtons[0], comparisonHelp ("A", true));
        setHelp (slotButtons[1], comparisonHelp ("B", false));
    }
    else
    {
        copyButton.setVisible (false);

        for (size_t i = 0; i < slotButtons.size(); ++i)
        {
            slotButtons[i].setTooltip ("Snapshot: switch to compare. One you have not used yet starts as a copy of what you hear now.");
            setHelp (slotButtons[i], snapshotHelp (slotNames[i]));
        }
    }

    undoButton.setTooltip ("Undo the last change (Cmd/Ctrl+Z)");
    redoButton.setTooltip ("Redo (Cmd/Ctrl+Shift+Z)");
    copyButton.setTooltip ("Copy the settings you hear now into the other slot");
    // The copy button is missing here because its help names the target slot; refresh() sets it.
    setHelp (undoButton, undoHelp());
    setHelp (redoButton, redoHelp());

    undoButton.onClick = [this] { undoStep(); refresh(); };
    redoButton.onClick = [this] { redoStep(); refresh(); };
    copyButton.onClick = [this] { history.copyToOtherSlot(); refresh(); };

    // `i` is captured by value, since the handler runs long after the loop variable is gone.
    for (int i = 0; i < (int) slotButtons.size(); ++i)
        slotButtons[(size_t) i].onClick = [this, i] { history.selectSlot (i); refresh(); };

    // Shows the right state at once instead of after the first timer tick.
    refresh();
    // Five times a second, often enough for outside changes to appear prompt.
    startTimer (200);
}

MarlHistoryBar::~MarlHistoryBar()
{
    // Stopped first, so that no refresh can reach the buttons while they are being taken down.
    stopTimer();
    // JUCE expects no component to be using a look-and-feel when it is destroyed, so each button
    // lets go of `look` before the members are torn down.
    undoButton.setLookAndFeel (nullptr);
    redoButton.setLookAndFeel (nullptr);
    copyButton.setLookAndFeel (nullptr);

    for (auto& b : slotButtons)
        b.setLookAndFeel (nullptr);
}

bool MarlHistoryBar::hasFewSlots() const
{
    return history.numSlots() < 4;
}

// A pending edit is committed first, so an undo right after letting go of a knob takes that move back.
void MarlHistoryBar::undoStep()
{
    history.undo();
}

// Like undoStep(), leaves the buttons as they were; the click handlers and handleKey() call
// refresh() afterwards.
void MarlHistoryBar::redoStep()
{
    history.redo();
}

//==================================================================================================
void MarlHistoryBar::refresh()
{
    undoButton.setEnabled (history.undoDepth() > 0);
    redoButton.setEnabled (history.redoDepth() > 0);

    // Exactly the active slot is lit. Sending a notification here would count as a click, and the
    // click handler selects a slot and calls refresh() again.
    for (int i = 0; i < (int) slotButtons.size(); ++i)
        slotButtons[(size_t) i].setToggleState (i == history.activeSlot(), juce::dontSendNotification);

    // The label gives the direction from the active slot to the other one: "A>B" while A is
    // active.
    const juce::String copyText = history.activeSlot() != 0 ? "B>A" : "A>B";

    if (copyButton.getButtonText() != copyText)
        copyButton.setButtonText (copyText);   // repaints
    setHelp (copyButton, copyHelp (history.activeSlot() != 0 ? "A" : "B"));
}

// Polling stands in for change messages: undo depth and active slot are simply read again.
void MarlHistoryBar::timerCallback()
{
    refresh();
}

// Returns true when the key was one of the shortcuts, even if there was nothing to undo or redo,
// and false to leave it for someone else. Redo answers to both Shift+Z and Y with the command key.
bool MarlHistoryBar::handleKey (const juce::KeyPress& key)
{
    // JUCE makes this Cmd on macOS and Ctrl on other systems, so one test serves both.
    const int command = juce::ModifierKeys::commandModifier;
    const int c = key.getKeyCode();

    if (modifiersAre (key, command) && isLetter (c, 'Z'))
        undoStep();
    else if ((modifiersAre (key, command | juce::ModifierKeys::shiftModifier) && isLetter (c, 'Z'))
             || (modifiersAre (key, command) && isLetter (c, 'Y')))
        redoStep();
    else
        return false;

    refresh();
    return true;
}

//==================================================================================================
void MarlHistoryBar::resized()
{
    const int height = getHeight();
    const int width = getWidth();
    const int buttonHeight = std::max (0, height - 6);
    // Shrinks below the full width but never grows above it: a bar 107 wide has a scale of 0.5,
    // making a 46 button 23 wide.
    const double s = std::min (1.0, width / (double) fullWidth);
    auto scaled = [s] (int v) { return juce::roundToInt (v * s); };

    // A row filled from the left; each piece takes what it asks for while room is left.
    int x = 3;
    int room = std::max (0, width - 6);
    // Hands out at most what is left and moves `x` by the same amount. Once room runs out, later
    // pieces get zero width instead of running past the right margin.
    auto take = [&] (int n)
    {
        const int w = std::min (n, room);
        x += w;
        room -= w;
        return w;
    };
    auto place = [&] (juce::Component& c, int n)
    {
        // Saved before take() moves `x`. C++ does not fix the order in which arguments are
        // evaluated, so passing `x` directly could give the position after the button.
        const int left = x;
        c.setBounds (left, 3, take (n), buttonHeight);
    };

    place (undoButton, scaled (46));
    take (2);
    place (redoButton, scaled (46));
    take (scaled (5));
    // Kept for paint(), which draws the line between the redo button and the slots.
    dividerX = x;
    take (scaled (6));

    if (hasFewSlots())
    {
        place (slotButtons[0], scaled (26));
        take (2);
        place (slotButtons[1], scaled (26));
        take (scaled (4));
        // Takes everything left over, so a wider bar widens this button alone. At 214 wide it gets
        // 45.
        copyButton.setBounds (x, 3, room, buttonHeight);
    }
    else
    {
        // Never below zero: a bar too narrow for the gaps must not walk the row backwards.
        const int u = std::max (0, (room - 6) / 4);

        for (size_t i = 0; i < slotButtons.size(); ++i)
        {
            if (i > 0)
                take (2);

            place (slotButtons[i], u);
        }
    }
}

void MarlHistoryBar::paint (juce::Graphics& g)
{
    // Painted beneath the buttons, which are child components and draw themselves afterwards.
    g.setColour (ui::C::dark.withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (ui::C::chromeLo);
    // The position comes from the last resized(). The height is limited to zero for bars under 10
    // high.
    g.fillRect (dividerX, 5, 1, std::max (0, getHeight() - 10));
}

} // namespace mw
