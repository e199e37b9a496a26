#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tw
{
class ThudwellProcessor;

// The last six seconds of the output level and the OUT / CLIP / RMB meters.
class ScopeDisplay : public juce::Component
{
public:
    explicit ScopeDisplay (ThudwellProcessor& processor);

    void paint (juce::Graphics& g) override;

    // The meters as shown: output peak (linear), clipper reduction (dB), rumble peak (linear);
    // the panel's timer lets them fall back between peaks.
    std::array<float, 3> held {};

private:
    ThudwellProcessor& processor;
};

} // namespace tw
