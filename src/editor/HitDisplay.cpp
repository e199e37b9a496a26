#include "editor/HitDisplay.h"

#include "plugin/PluginProcessor.h"

namespace tw
{

HitDisplay::HitDisplay (ThudwellProcessor& p) : processor (p) {}

void HitDisplay::update (const Settings&) { repaint(); }

void HitDisplay::paint (juce::Graphics&) {}

void HitDisplay::mouseDown (const juce::MouseEvent&)
{
    processor.auditionRequested.store (true);
    flash = 1.0f;
    repaint();
}

} // namespace tw
