#pragma once

// Small readers of software-rendered images for drawing tests.

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <functional>

namespace tw::test
{

// Each channel within `tolerance` of the expected colour (alpha included).
inline bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance
        && std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) <= tolerance;
}

// The accent hue: strong red, some green, little blue, mostly opaque.
inline bool isOrange (juce::Colour c)
{
    return c.getAlpha() > 128 && c.getRed() > 200 && c.getGreen() > 60 && c.getGreen() < 170 && c.getBlue() < 90;
}

inline bool isDark (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() < 64 && c.getGreen() < 64 && c.getBlue() < 64;
}

inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
                ++n;

    return n;
}

// An ARGB image, fully transparent, and something to draw into it.
struct Canvas
{
    Canvas (int w, int h) : image (juce::Image::ARGB, w, h, true), g (image) {}

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }
    bool blank() const { return countPixels (image, [] (juce::Colour c) { return c.getAlpha() != 0; }) == 0; }

    juce::Image image;
    juce::Graphics g;
};

} // namespace tw::test
