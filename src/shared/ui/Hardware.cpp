/*
 * Paints the panel's texture and fittings straight into the caller's Graphics, from fixed colours,
 * gradients and paths. Each function layers its fills from back to front, so the order of the
 * fills is what makes the shading. The one state kept between calls is the grain tile, built row
 * by row from a seeded noise source on first request and then reused by fillGrain(). The functions
 * that narrow the clip restore it before they return; the others leave their last colour or
 * gradient set in the Graphics.
 */
#include "shared/ui/Hardware.h"

#include "shared/ui/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace mw::hw
{

namespace
{

// The tile's noise source: a 48-bit linear congruential generator with a fixed seed, so the
// texture is the same on every machine and every run.
class TileNoise
{
public:
    // Returns a value from 0 up to, but not including, 1, and moves the state on by one step.
    double next()
    {
        // The unsigned product wraps at 64 bits, which does no harm: only bits 16 to 47 are read,
        // and they depend on nothing above bit 47, so the state needs no 48-bit mask.
        state = state * 25214903917ull + 11ull;
        const auto bits = (state >> 16) & 0xffffffffull;
        // The cap keeps the result below 1: the largest 32-bit value would otherwise give about
        // 0.9999999998.
        return std::min ((double) bits / 4294967296.0, 0.9999999);
    }

private:
    std::uint64_t state = 24301;
};

// Turns a 0..1 opacity into a byte, with anything outside pinned to the nearer end before the cast
// could wrap it. For example 0.055 gives 14.025, so 14.
juce::uint8 alphaByte (double a)
{
    if (a <= 0.0) return 0;
    if (a >= 1.0) return 255;
    return (juce::uint8) juce::roundToInt (255.0 * a);
}

// One row: a one-pole filtered noise line, run in for 256 steps so its start is not special,
// shifted by a random brightness for the whole row. That gives the horizontal streaks.
void buildRow (juce::Image& tile, int y, TileNoise& noise)
{
    constexpr int size = 256;
    // Drawn before the filter's samples. Each row takes 1 + 512 numbers from the shared generator,
    // so changing that count or order changes this row and all the rows after it.
    const double b = noise.next();
    std::array<double, size> n {};
    double m = 0.0;

    for (int j = 0; j < 2 * size; ++j)
    {
        // Each step keeps 93% of the last value, so neighbouring pixels are alike. After the 256
        // discarded steps the zero start has faded to about a hundred-millionth of its weight. The
        // result stays within -0.5..0.5.
        m = 0.93 * m + 0.07 * (noise.next() - 0.5);

        if (j >= size)
            n[(size_t) (j - size)] = m;
    }

    // Between -0.45 and 0.45, the same for all 256 pixels of the row.
    const double offset = 0.9 * (b - 0.5);

    for (int x = 0; x < size; ++x)
    {
        // The sign picks white or black and the size picks the opacity. With a filtered value of
        // 0.02 and an offset of 0.1, d is 0.22, and 0.055 * 0.22 becomes white at alpha 3 of 255.
        const double d = std::clamp (6.0 * n[(size_t) x] + offset, -1.0, 1.0);
        const auto colour = d > 0.0 ? juce::Colours::white.withAlpha (alphaByte (0.055 * d))
                                    : juce::Colours::black.withAlpha (alphaByte (-0.07 * d));
        tile.setPixelAt (x, y, colour);
    }
}

juce::Image buildGrainTile()
{
    // The tile needs an alpha channel, since its pixels are faint white or black meant to tint
    // whatever lies beneath.
    juce::Image tile (juce::Image::ARGB, 256, 256, true);
    TileNoise noise;

    for (int y = 0; y < tile.getHeight(); ++y)
        buildRow (tile, y, noise);

    return tile;
}

// The point at an angle measured clockwise from 12 o'clock.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    // Screen y grows downwards, hence the minus: angle 0 lands above the centre and a quarter turn
    // to its right.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Twelve points, 30 degrees apart, alternate between an outer and an inner radius, which makes a
// six-pointed star. The extra 0.3 radians turns it a little off the upright.
juce::Path screwSocket (juce::Point<float> c, float headRadius)
{
    juce::Path star;

    for (int i = 0; i < 12; ++i)
    {
        const float radius = (i % 2 == 0 ? 0.52f : 0.30f) * headRadius;
        const auto p = onCircle (c, radius, 0.3f + (float) i * juce::MathConstants<float>::pi / 6.0f);

        if (i == 0)
            star.startNewSubPath (p);
        else
            star.lineTo (p);
    }

    star.closeSubPath();
    return star;
}

// Both ends share one x, so the colour changes with y alone and any x would do.
juce::ColourGradient vertical (juce::Colour top, float topY, juce::Colour bottom, float bottomY, float x)
{
    return juce::ColourGradient (top, x, topY, bottom, x, bottomY, false);
}

// Expects `cap` already moved down by `travel` but `r` still at its resting place, so the shading
// and details add the travel themselves.
void drawUnlitCap (juce::Graphics& g, const juce::Path& cap, juce::Rectangle<float> r, bool hover,
                   float corner, float travel)
{
    const float capTop = r.getY() + travel;
    g.setGradientFill (vertical (juce::Colour (0xff26282c), capTop,
                                 juce::Colour (0xff17181b), capTop + r.getHeight(), r.getX()));
    g.fillPath (cap);

    if (hover)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        g.fillPath (cap);
    }

    // The highlight runs between the rounded corners; a cap too narrow to leave a straight stretch
    // gets none, as its width would be zero or less.
    if (r.getX() + corner < r.getRight() - corner)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        // Cutting off the fraction puts the line on a whole unit: a cap top of 10.8 gives 11.
        g.fillRect (r.getX() + corner, (float) (int) capTop + 1.0f, r.getWidth() - 2.0f * corner, 1.0f);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.strokePath (cap, juce::PathStrokeType (1.0f));

    // Caps big enough to hold it get a small grip bar near the top edge.
    if (r.getHeight() >= 26.0f && r.getWidth() >= 30.0f)
    {
        // About a third of the cap's width, up to 34: a cap 60 wide gets 20.4, one of 100 or more
        // gets 34.
        const float bar = std::min (0.34f * r.getWidth(), 34.0f);
        g.setColour (juce::Colour (0xff55595f));
        g.fillRoundedRectangle (r.getCentreX() - bar / 2.0f, capTop + 3.5f, bar, 2.0f, 1.0f);
    }
}

} // namespace

const juce::Image& grainTile()
{
    // A function-local static is initialised once even if several threads arrive together, and the
    // reference stays good until the program's statics are destroyed.
    static const juce::Image tile = buildGrainTile();
    return tile;
}

void fillGrain (juce::Graphics& g, juce::Rectangle<float> area, float opacity)
{
    juce::Graphics::ScopedSaveState saved (g);
    // Limits the fill to whole units, so a fractional area gets no half-covered edge.
    g.reduceClipRegion (area.toNearestInt());
    // Under the window's scaling the tile is resampled on every paint; the faint noise looks
    // the same unfiltered, and filtering doubles the cost of a full-panel fill.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setTiledImageFill (grainTile(), 0, 0, opacity);
    g.fillRect (area);
}

void drawScrew (juce::Graphics& g, juce::Point<float> c)
{
    constexpr float radius = 3.6f;
    const juce::Rectangle<float> head (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    // A circle 9.6 across whose centre is 0.4 right of and 0.8 below the head's, so more shadow
    // shows at the lower right.
    g.fillEllipse (c.x - 4.4f, c.y - 4.0f, 9.6f, 9.6f);

    juce::ColourGradient metal (juce::Colour (0xffe8eaee), head.getTopLeft(),
                                juce::Colour (0xff4b5057), head.getBottomRight(), false);
    metal.addColour (0.5, juce::Colour (0xff9aa0a8));
    g.setGradientFill (metal);
    g.fillEllipse (head);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.drawEllipse (head, 0.8f);

    const auto socket = screwSocket (c, radius);
    g.setColour (juce::Colour (0xff202226));
    g.fillPath (socket);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    // The pale outline is shifted right and down, which reads as light caught on the socket's far
    // edge.
    g.strokePath (socket, juce::PathStrokeType (0.6f), juce::AffineTransform::translation (0.3f, 0.5f));
}

void drawScreen (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    // The surround reaches 2 units outside `r`, so callers must leave that margin. The corners
    // grow with the distance, 6, 7.5 and 8, to stay concentric.
    g.fillRoundedRectangle (r.expanded (2.0f), 8.0f);

    // Dark at the top and pale at the bottom makes the rim look sunken.
    g.setGradientFill (vertical (juce::Colours::black, r.getY() - 2.0f,
                                 juce::Colours::white.withAlpha ((juce::uint8) 0x38), r.getBottom() + 2.0f, r.getX()));
    g.drawRoundedRectangle (r.expanded (1.5f), 7.5f, 1.0f);

    g.setGradientFill (vertical (juce::Colour (0xff101216), r.getY(), col::screen, r.getBottom(), r.getX()));
    g.fillRoundedRectangle (r, 6.0f);
}

void drawScreenGlare (juce::Graphics& g, juce::Rectangle<float> r)
{
    juce::Graphics::ScopedSaveState saved (g);

    juce::Path glass;
    glass.addRoundedRectangle (r, 6.0f);
    // Without this clip the sheen's square left corners would show outside the screen's rounded
    // ones.
    g.reduceClipRegion (glass);

    juce::Path sheen;
    sheen.startNewSubPath (r.getX(), r.getY());
    // The sheen's right edge slants: on a screen 100 wide it runs from 62 at the top to 38 at the
    // bottom.
    sheen.lineTo (r.getX() + 0.62f * r.getWidth(), r.getY());
    sheen.lineTo (r.getX() + 0.38f * r.getWidth(), r.getBottom());
    sheen.lineTo (r.getX(), r.getBottom());
    sheen.closeSubPath();

    g.setGradientFill (vertical (juce::Colours::white.withAlpha ((juce::uint8) 0x12), r.getY(),
                                 juce::Colours::white.withAlpha ((juce::uint8) 0), r.getBottom(), r.getX()));
    g.fillPath (sheen);

    if (r.getX() + 6.0f < r.getRight() - 6.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        g.fillRect (r.getX() + 6.0f, (float) (int) r.getY() + 1.0f, r.getWidth() - 12.0f, 1.0f);
    }
}

// For example, a request of 8 on a cap 10 high gives 5, and a request of 0 on the same cap gives
// 3.
float keycapCorner (float requested, float height)
{
    return requested < 3.0f ? 3.0f : std::min (requested, height / 2.0f);
}

void drawKeycap (juce::Graphics& g, juce::Rectangle<float> r, bool lit, bool hover, bool pressed, float corner)
{
    const float c = keycapCorner (corner, r.getHeight());
    const float travel = pressed ? 0.8f : 0.0f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    // Pressing lowers the cap by 0.8 and raises the shadow by 0.48, so the shadow showing below
    // shrinks from 1.4 to 0.12.
    g.fillRoundedRectangle (r.getX(), r.getY() + 1.4f - 0.6f * travel, r.getWidth(), r.getHeight(), c);

    juce::Path cap;
    cap.addRoundedRectangle (r.getX(), r.getY() + travel, r.getWidth(), r.getHeight(), c);

    if (lit)
    {
        g.setColour (hover ? col::orange.brighter (0.12f) : col::orange);
        g.fillPath (cap);
        g.setColour (juce::Colour (0xffd5520a));
        g.strokePath (cap, juce::PathStrokeType (1.0f));
        // A lit cap is flat colour with a darker outline; the highlight and grip bar belong to
        // unlit caps alone.
        return;
    }

    drawUnlitCap (g, cap, r, hover, c, travel);
}

} // namespace mw::hw
