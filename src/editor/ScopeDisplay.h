#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tw
{
namespace scopeview
{
inline constexpr int historySize = ThudwellProcessor::scopeLength;   // the processor's ring, whole
inline constexpr float floorDb = -48.0f;

// 20 log10 v, limited below at -48 dB; -48 for v <= 0.
float levelDb (float v);

// Where the parts of the scope sit in a display of this size.
struct Layout
{
    float innerWidth = 0.0f;                    // pw: the title's width, graph and meters together
    float titleHeight = 0.0f;                   // th
    float bandTop = 0.0f, bandHeight = 0.0f;    // the band under the title (12 + th, r)
    float graphX = 14.0f, graphWidth = 0.0f;    // gw
    float graphHeight = 0.0f, baseline = 0.0f;  // A, yb
    float meterX = 0.0f;                        // mx: the first of the three meters
    float meterHeight = 0.0f;                   // hb
};
Layout layoutFor (int width, int height);

// The level history, oldest first, read from the processor's ring.
std::array<float, historySize> historyOldestFirst (const ThudwellProcessor& processor);

// The points of the level graph for a history, oldest first.
std::array<juce::Point<float>, historySize> graphPoints (const std::array<float, historySize>& history,
                                                          const Layout& layout);

// One meter as drawn: the height of its level bar and the bar's colour.
struct MeterBar
{
    float height = 0.0f;
    juce::Colour colour;
};
enum Meter { out = 0, clip = 1, rumble = 2 };
MeterBar meterBar (Meter meter, float value, float barHeight);
} // namespace scopeview

// The last six seconds of the output level and the OUT / CLIP / RMB meters.
class ScopeDisplay : public juce::Component
{
public:
    explicit ScopeDisplay (ThudwellProcessor& processor);

    void paint (juce::Graphics& g) override;

    // Takes the engine's meters (output peak, linear; clipper reduction, dB; rumble peak,
    // linear) once per tick of the panel's timer: each shows the new value or falls back from
    // the one it shows, whichever is higher.
    void holdMeters (const std::array<float, 3>& meters);
    const std::array<float, 3>& shownMeters() const noexcept { return held; }

private:
    void paintGraph (juce::Graphics& g, const scopeview::Layout& layout) const;
    void paintMeters (juce::Graphics& g, const scopeview::Layout& layout) const;

    ThudwellProcessor& processor;
    std::array<float, 3> held {};
};

} // namespace tw
