#include "editor/MainPanel.h"

#include "plugin/PluginProcessor.h"

namespace tw
{

ThudwellContent::ThudwellContent (ThudwellProcessor& p) : processor (p)
{
    setSize (1240, 916);
}

ThudwellContent::~ThudwellContent() { stopTimer(); }

void ThudwellContent::paint (juce::Graphics&) {}
void ThudwellContent::resized() {}
bool ThudwellContent::keyPressed (const juce::KeyPress&) { return false; }
void ThudwellContent::timerCallback() {}

} // namespace tw
