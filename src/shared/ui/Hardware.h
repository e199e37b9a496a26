#pragma once

// The hardware primitives the window is drawn from: brushed-metal grain, screws, recessed
// screens and key caps. Stateless drawing; only the grain tile is built, once, on first use.

#include <juce_graphics/juce_graphics.h>

namespace mw::hw
{

// The 256 x 256 brushed-metal tile, built once from a fixed seed.
const juce::Image& grainTile();

// Tiles the grain over an area, anchored at the origin so neighbouring fills line up.
void fillGrain (juce::Graphics& g, juce::Rectangle<float> area, float opacity);

// A 7.2 px screw head with a star socket.
void drawScrew (juce::Graphics& g, juce::Point<float> centre);

// A recessed dark display; its glare goes on top of whatever the screen then shows.
void drawScreen (juce::Graphics& g, juce::Rectangle<float> area);
void drawScreenGlare (juce::Graphics& g, juce::Rectangle<float> area);

// A key cap, orange when lit, dark otherwise; pressed caps sit lower on their shadow.
void drawKeycap (juce::Graphics& g, juce::Rectangle<float> area, bool lit, bool hover, bool pressed, float corner);

// The corner a key cap of this height really gets: at least 3, at most half the height.
float keycapCorner (float requested, float height);

} // namespace mw::hw
