#pragma once

#include "shared/MarlHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mw
{

// UNDO, REDO, the comparison slots and the copy button over one edit history, and the
// undo/redo keyboard shortcuts.
class MarlHistoryBar : public juce::Component, private juce::Timer
{
public:
    explicit MarlHistoryBar (MarlHistory& historyToDrive);
    ~MarlHistoryBar() override;

    void refresh();

    // Cmd/Ctrl+Z, Cmd/Ctrl+Shift+Z and Cmd/Ctrl+Y; true when the key was used.
    bool handleKey (const juce::KeyPress& key);

private:
    void timerCallback() override;

    MarlHistory& history;
};

} // namespace mw
