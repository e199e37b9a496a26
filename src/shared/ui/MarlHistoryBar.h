#pragma once

#include "shared/MarlHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace mw
{

// UNDO, REDO, the comparison slots and the copy button over one edit history, and the
// undo/redo keyboard shortcuts.
class MarlHistoryBar : public juce::Component, private juce::Timer
{
public:
    // The bar's own flat buttons: light caps, orange while toggled on, small bold text.
    class Look : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    explicit MarlHistoryBar (MarlHistory& historyToDrive);
    ~MarlHistoryBar() override;

    // Shows the history's state: which stacks can be stepped, the active slot, the copy direction.
    void refresh();

    // Cmd/Ctrl+Z, Cmd/Ctrl+Shift+Z and Cmd/Ctrl+Y; true when the key was used.
    bool handleKey (const juce::KeyPress& key);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The bar's parts, readable by the window that places it and by tests.
    MarlHistory& history;
    Look look;
    juce::TextButton undoButton { "UNDO" };
    juce::TextButton redoButton { "REDO" };
    std::array<juce::TextButton, 4> slotButtons;
    juce::TextButton copyButton { "A>B" };
    int dividerX = 0;

private:
    void timerCallback() override;

    bool hasFewSlots() const;
    void undoStep();
    void redoStep();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlHistoryBar)
};

} // namespace mw
