#pragma once

#include "plugin/Settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace tw
{
class ThudwellProcessor;

// The kick being designed: the waveform of one offline-rendered hit and the body's pitch drop.
// Clicking it plays the kick.
class HitDisplay : public juce::Component
{
public:
    explicit HitDisplay (ThudwellProcessor& processor);

    // Re-renders the hit for these settings (with the processor's current sample layer).
    void update (const Settings& s);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // 0..1: brightness boost after a click, lowered by the panel's timer.
    float flash = 0.0f;

private:
    ThudwellProcessor& processor;
};

} // namespace tw
