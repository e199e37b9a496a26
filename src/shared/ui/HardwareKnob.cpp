#include "shared/ui/HardwareKnob.h"

namespace mw::ui
{

HardwareKnobStyle hardwareKnobStyleFor (const juce::Slider&, juce::Colour accent)
{
    HardwareKnobStyle style;
    style.accent = accent;
    return style;
}

void drawHardwareKnob (juce::Graphics&, juce::Rectangle<float>, float, float, float, const HardwareKnobStyle&) {}

} // namespace mw::ui
