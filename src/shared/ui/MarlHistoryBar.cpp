#include "shared/ui/MarlHistoryBar.h"

namespace mw
{

MarlHistoryBar::MarlHistoryBar (MarlHistory& historyToDrive) : history (historyToDrive) {}
MarlHistoryBar::~MarlHistoryBar() = default;

void MarlHistoryBar::refresh() {}
bool MarlHistoryBar::handleKey (const juce::KeyPress&) { return false; }
void MarlHistoryBar::timerCallback() { refresh(); }

} // namespace mw
