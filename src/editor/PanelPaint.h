#pragma once

// The panel's own drawing, behind its controls: brushed body, header with the name plate, the
// section pockets with their title pills, the beat legends under the pads and the status strip.
// Plain values in, no processor.

#include <juce_graphics/juce_graphics.h>

namespace tw::panelpaint
{

// Body, bevel, corner screws, header band and name plate over the whole panel.
void paintBody (juce::Graphics& g, int width, int height);

// One framed section: the recessed pocket and its title pill.
void paintSection (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> bounds);

// "BEAT 1" ... under the first pad of each beat (pad bounds of pads 0, 4, 8 and 12).
void paintBeatLegend (juce::Graphics& g, int beat, juce::Rectangle<int> padBounds);

// The strip behind the status line.
void paintStatusStrip (juce::Graphics& g, int width);

} // namespace tw::panelpaint
