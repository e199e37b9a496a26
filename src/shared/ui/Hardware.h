#pragma once

// The hardware primitives the window is drawn from: brushed-metal grain, screws, recessed
// screens and key caps. Stateless drawing; only the grain tile is built, once, on first use.

#include <juce_graphics/juce_graphics.h>

namespace mw::hw
{

// The 256 x 256 brushed-metal tile, built once from a fixed seed.
const juce::Image& grainTile();

void fillGrain (juce::Graphics& g, juce::Rectangle<float> area, float opacity);
void drawScrew (juce::Graphics& g, juce::Point<float> centre);
void drawScreen (juce::Graphics& g, juce::Rectangle<float> area);
void drawScreenGlare (juce::Graphics& g, juce::Rectangle<float> area);
void drawKeycap (juce::Graphics& g, juce::Rectangle<float> area, bool lit, bool hover, bool pressed, float corner);

} // namespace mw::hw
