#pragma once

// The panel's own drawing, behind its controls: brushed body, header with the name plate, the
// section pockets with their title pills, the beat legends under the pads and the status strip.
// Plain values in, no processor.

#include <juce_graphics/juce_graphics.h>

#include <functional>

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

// What the panel draws behind its controls never changes, and brushing the grain over the whole
// panel costs milliseconds: it is drawn once for each pixel scale the panel is shown at, into an
// opaque image that later paints only copy from.
class StaticBackground
{
public:
    // Copies the background of a width x height component into g, first drawing it with
    // `paintStatic` when g's pixel scale is new.
    void draw (juce::Graphics& g, int width, int height, const std::function<void (juce::Graphics&)>& paintStatic);

private:
    juce::Image image;
    float scale = 0.0f;
};

} // namespace tw::panelpaint
