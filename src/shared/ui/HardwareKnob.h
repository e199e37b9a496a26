#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mw::ui
{

// How one knob is drawn.
struct HardwareKnobStyle
{
    juce::Colour accent;     // value arc colour
    float size = 0.74f;      // knob diameter as a fraction of the area's smaller side
    bool bipolar = false;    // the value arc starts at `centre`
    float centre = 0.5f;     // that start, as a proportion of the travel
    bool enabled = true;
};

HardwareKnobStyle hardwareKnobStyleFor (const juce::Slider& slider, juce::Colour accent);

// position: 0..1 of the travel; angles in radians, clockwise from 12 o'clock.
void drawHardwareKnob (juce::Graphics& g, juce::Rectangle<float> area, float position,
                       float startAngle, float endAngle, const HardwareKnobStyle& style);

} // namespace mw::ui
