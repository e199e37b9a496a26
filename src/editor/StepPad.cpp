#include "editor/StepPad.h"

#include "plugin/PluginProcessor.h"

namespace tw
{

StepPad::StepPad (ThudwellProcessor& processor, int i)
    : param (processor.apvts.getParameter ("step" + juce::String (i + 1))), index (i)
{
}

bool StepPad::setFlags (bool isPlaying, bool isInLength)
{
    if (isPlaying == playing && isInLength == inLength)
        return false;
    playing = isPlaying;
    inLength = isInLength;
    repaint();
    return true;
}

void StepPad::paint (juce::Graphics&) {}
void StepPad::mouseDown (const juce::MouseEvent&) {}
void StepPad::mouseEnter (const juce::MouseEvent&) { repaint(); }
void StepPad::mouseExit (const juce::MouseEvent&) { repaint(); }

} // namespace tw
