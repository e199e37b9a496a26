// The hardware primitives, read back from software-rendered images: key caps, knobs, screws,
// screens and the brushed-metal grain.

#include "shared/ui/Hardware.h"
#include "shared/ui/HardwareKnob.h"
#include "shared/ui/Palette.h"
#include "support/PixelProbe.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

using tw::test::Canvas;
using tw::test::countPixels;
using tw::test::isDark;
using tw::test::isOrange;
using tw::test::closeTo;

// Angles run clockwise from twelve o'clock, as in JUCE's rotary sliders. The travel goes from 216
// to 504 degrees, 288 in all, and its middle, 360, is twelve o'clock again.
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float knobStart = 1.2f * pi;   // JUCE's default rotary travel
constexpr float knobEnd = 2.8f * pi;

//==================================================================================================
// The grain tile

// Alpha of each pixel plus 128 for the white (lighter) ones, hashed row by row with FNV-1a.
std::uint32_t grainChecksum (const juce::Image& tile)
{
    // The hash relies on unsigned arithmetic wrapping modulo 2^32, and on the pixel order: rows
    // from the top, each from left to right.
    std::uint32_t h = 2166136261u;

    for (int y = 0; y < tile.getHeight(); ++y)
        for (int x = 0; x < tile.getWidth(); ++x)
        {
            const auto c = tile.getPixelAt (x, y);
            // A fully transparent pixel has no meaningful colour, so it counts as neither lighter
            // nor darker.
            const bool white = c.getAlpha() > 0 && c.getRed() > 127;
            // Adding 128 keeps the two kinds apart as long as alpha stays below 128: a white pixel
            // of alpha 12 gives 140, a dark one of alpha 6 gives 6.
            h = (h ^ (std::uint32_t) (c.getAlpha() + (white ? 128 : 0))) * 16777619u;
        }

    return h;
}

TEST (GrainTile, IsTheSameTextureOnEveryBuild)
{
    const auto& tile = mw::hw::grainTile();
    // Size is checked fatally first, since the checksum and the probes at 255 mean nothing on a
    // tile of another size.
    ASSERT_EQ (tile.getWidth(), 256);
    ASSERT_EQ (tile.getHeight(), 256);
    EXPECT_EQ (tile.getFormat(), juce::Image::ARGB);

    // Worked out independently from the generator, the row filter and the alpha mapping.
    EXPECT_EQ (grainChecksum (tile), 0x1d976be6u);

    struct Probe { int x, y, alpha; bool white; };
    // The checksum only tells that something differs. These pixels, three of them corners, show
    // whether position, strength or colour has moved.
    const Probe probes[] = { { 0, 0, 6, false }, { 255, 0, 7, false }, { 17, 100, 2, false },
                             { 128, 128, 12, true }, { 255, 255, 6, false }, { 3, 200, 0, false } };

    for (const auto& p : probes)
    {
        const auto c = tile.getPixelAt (p.x, p.y);
        EXPECT_EQ ((int) c.getAlpha(), p.alpha) << p.x << "," << p.y;

        // The probe with alpha 0 has no colour to compare.
        if (p.alpha > 0)
        {
            EXPECT_EQ (c.getRed() > 127, p.white) << p.x << "," << p.y;
        }
    }
}

TEST (GrainTile, IsBuiltOnceAndFaint)
{
    const auto& first = mw::hw::grainTile();
    const auto& again = mw::hw::grainTile();
    // Both the image object and its pixel storage must stay the same, so a later call neither
    // builds a second tile nor swaps the pixels under a reference taken earlier.
    EXPECT_EQ (&first, &again);
    EXPECT_EQ (first.getPixelData(), again.getPixelData());

    // A texture, not a fill: lighter and darker streaks, never more than 18/255 opaque.
    const int lighter = countPixels (first, [] (juce::Colour c) { return c.getAlpha() > 0 && c.getRed() > 127; });
    const int darker = countPixels (first, [] (juce::Colour c) { return c.getAlpha() > 0 && c.getRed() <= 127; });
    // The tile has 256 * 256 = 65536 pixels, so each kind must cover at least about 15 % of it.
    EXPECT_GT (lighter, 10000);
    EXPECT_GT (darker, 10000);
    EXPECT_EQ (countPixels (first, [] (juce::Colour c) { return c.getAlpha() > 18; }), 0);
}

TEST (FillGrain, TilesFromTheOriginInsideTheAreaOnly)
{
    // Wider than the 256 px tile, so that the pattern has to repeat: x = 260 shows tile column 4
    // and x = 299 column 43.
    Canvas canvas (300, 80);
    // Full strength on a transparent canvas, so the pixels can be compared with the tile's own
    // without any scaling.
    mw::hw::fillGrain (canvas.g, { 100.0f, 10.0f, 200.0f, 60.0f }, 1.0f);
    const auto& tile = mw::hw::grainTile();

    // Anchored at (0, 0), not at the area: pixel (x, y) shows tile pixel (x mod 256, y).
    for (auto [x, y] : { std::pair { 100, 10 }, { 200, 40 }, { 260, 50 }, { 299, 69 } })
        EXPECT_TRUE (closeTo (canvas.at (x, y), tile.getPixelAt (x % 256, y), 1)) << x << "," << y;

    // The area spans x from 100 to 300 and y from 10 to 70, its far edges excluded. These are the
    // first pixels beyond its left, top and bottom edges.
    EXPECT_EQ (canvas.at (99, 40).getAlpha(), 0);
    EXPECT_EQ (canvas.at (150, 9).getAlpha(), 0);
    EXPECT_EQ (canvas.at (150, 70).getAlpha(), 0);
}

TEST (FillGrain, LeavesClipAndFillAsTheyWere)
{
    Canvas canvas (64, 64);
    // The clip covers 8 to 48 on both axes and the grain area 0 to 20, so they overlap only in
    // part. Pixel (4, 4) lies in the area but outside the clip and must stay empty.
    canvas.g.reduceClipRegion (8, 8, 40, 40);
    canvas.g.setColour (juce::Colours::red);
    const auto clipBefore = canvas.g.getClipBounds();

    mw::hw::fillGrain (canvas.g, { 0.0f, 0.0f, 20.0f, 20.0f }, 0.5f);

    EXPECT_EQ (canvas.g.getClipBounds(), clipBefore);
    // Drawn without setting a colour again: it comes out red only if the grain's own fill has been
    // undone. The square lies inside the clip and beyond the grain area, so no streaks tint it.
    canvas.g.fillRect (30, 30, 4, 4);
    EXPECT_EQ (canvas.at (31, 31), juce::Colours::red);
    EXPECT_EQ (canvas.at (4, 4).getAlpha(), 0) << "drew outside the clip it was given";
}

//==================================================================================================
// Key caps

TEST (Keycap, CornerIsAtLeastThreeAndAtMostHalfTheHeight)
{
    struct Case { float requested, height, expected; };
    // The lower limit of 3 is applied before the upper limit of half the height, so the upper one
    // wins when they conflict: 3 on a height of 4 gives 2, not 3.
    const Case cases[] = { { 10.0f, 12.0f, 6.0f }, { 2.0f, 12.0f, 3.0f }, { 4.5f, 26.0f, 4.5f },
                           { 3.0f, 4.0f, 2.0f }, { 0.0f, 30.0f, 3.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (mw::hw::keycapCorner (c.requested, c.height), c.expected)
            << c.requested << " on " << c.height;
}

TEST (Keycap, LitCapsAreOrangeAndUnlitCapsDark)
{
    struct Case { bool lit, hover, pressed; juce::Colour centre; };
    // In the hover formula a channel of 19 becomes 255 - 236 / 1.12 = 44, while a channel already
    // at 255 stays put. Pressing a lit cap must leave its centre colour alone.
    const Case cases[] = {
        { true,  false, false, mw::hw::col::orange },
        { true,  true,  false, juce::Colour (0xffff7a2d) },   // each channel 255 - (255 - v) / 1.12
        { true,  false, true,  mw::hw::col::orange },
        { false, false, false, juce::Colour (0xff1f2024) },   // halfway down the dark gradient
    };

    for (const auto& c : cases)
    {
        Canvas canvas (80, 40);
        // The cap covers x 10 to 70 and y 8 to 32, so (40, 20) is its centre and (5, 20) lies 5 px
        // to its left, where not even a shadow may reach.
        mw::hw::drawKeycap (canvas.g, { 10.0f, 8.0f, 60.0f, 24.0f }, c.lit, c.hover, c.pressed, 4.5f);
        const auto centre = canvas.at (40, 20);
        EXPECT_TRUE (closeTo (centre, c.centre, 3)) << "lit " << c.lit << " hover " << c.hover
                                                 << ": " << centre.toDisplayString (true);
        EXPECT_EQ (isOrange (centre), c.lit);
        EXPECT_EQ (canvas.at (5, 20).getAlpha(), 0) << "drew outside its rectangle";
    }
}

TEST (Keycap, HoverLightensAnUnlitCapAndLargeCapsGetAGripBar)
{
    // Only the rectangle and the hover state vary, so any difference between two of these images
    // comes from one of them.
    auto drawUnlit = [] (juce::Rectangle<float> r, bool hover)
    {
        Canvas canvas (80, 50);
        mw::hw::drawKeycap (canvas.g, r, false, hover, false, 4.0f);
        return canvas.image;
    };

    const auto plain = drawUnlit ({ 10.0f, 5.0f, 60.0f, 30.0f }, false);
    const auto hovered = drawUnlit ({ 10.0f, 5.0f, 60.0f, 30.0f }, true);
    // Probed at y = 25, well below the grip bar, so that the cap face itself is compared.
    EXPECT_GT (hovered.getPixelAt (40, 25).getBrightness(), plain.getPixelAt (40, 25).getBrightness());

    // The bar sits 3.5 px below the cap top, centred: 30 x 30 and up only.
    EXPECT_TRUE (closeTo (plain.getPixelAt (40, 9), juce::Colour (0xff55595f), 24));
    // Same top edge, so (40, 9) is again the spot where a bar would be. At a height of 24 there is
    // none and the dark cap shows through.
    const auto small = drawUnlit ({ 10.0f, 5.0f, 60.0f, 24.0f }, false);
    EXPECT_TRUE (isDark (small.getPixelAt (40, 9)));
}

//==================================================================================================
// Knobs

int orangePixels (const juce::Image& image) { return countPixels (image, isOrange); }

// The style is taken by value, so setting the accent here does not touch the caller's copy. The
// canvas starts transparent, which lets tests use alpha to tell what was drawn.
juce::Image drawKnob (float position, mw::ui::HardwareKnobStyle style, int size = 100)
{
    // A fixed orange accent makes the value arc countable with orangePixels.
    style.accent = mw::ui::C::orange;
    Canvas canvas (size, size);
    mw::ui::drawHardwareKnob (canvas.g, canvas.image.getBounds().toFloat(), position, knobStart, knobEnd, style);
    return canvas.image;
}

// A unipolar arc grows from the start of the travel, a bipolar one from its middle, so each has
// one position where the arc is empty. The final comparison is 288 degrees against 0.05 * 288 =
// 14.4, a ratio of 20; asking for 10 leaves room for the arc's ends.
TEST (HardwareKnob, ValueArcRunsFromTheStartOrTheCentre)
{
    mw::ui::HardwareKnobStyle unipolar;
    mw::ui::HardwareKnobStyle bipolar;
    bipolar.bipolar = true;

    // The cases hold references to the two styles above, which therefore have to outlive the
    // table. Position 0.01 is a sweep of just 2.88 degrees and must already be visible.
    struct Case { const char* name; float position; const mw::ui::HardwareKnobStyle& style; bool arc; };
    const Case cases[] = { { "minimum", 0.0f, unipolar, false },   { "just above", 0.01f, unipolar, true },
                           { "maximum", 1.0f, unipolar, true },    { "bipolar centre", 0.5f, bipolar, false },
                           { "bipolar low", 0.2f, bipolar, true }, { "bipolar high", 0.8f, bipolar, true },
                           { "past the end", 1.5f, unipolar, true } };

    for (const auto& c : cases)
        EXPECT_EQ (orangePixels (drawKnob (c.position, c.style)) > 0, c.arc) << c.name;

    // A full sweep lights far more of the ring than a small one.
    EXPECT_GT (orangePixels (drawKnob (1.0f, unipolar)), 10 * orangePixels (drawKnob (0.05f, unipolar)));
}

TEST (HardwareKnob, BipolarCentreShowsOnlyTheCentreDot)
{
    mw::ui::HardwareKnobStyle style;
    style.bipolar = true;
    const auto knob = drawKnob (0.5f, style);

    // Twelve o'clock on the arc circle: R = 37, so the dot sits 36 px above the centre.
    EXPECT_TRUE (closeTo (knob.getPixelAt (50, 14), juce::Colour (0xff6b7178), 12))
        << knob.getPixelAt (50, 14).toDisplayString (true);

    style.bipolar = false;
    // Position 0 rather than 0.5, because a unipolar arc at 0.5 would reach twelve o'clock and
    // cover the very pixel being probed.
    const auto plain = drawKnob (0.0f, style);
    EXPECT_LT (plain.getPixelAt (50, 14).getAlpha(), 128) << "only the faint track is there";
}

TEST (HardwareKnob, AreasTooSmallForAKnobDrawNothing)
{
    const mw::ui::HardwareKnobStyle style;

    // The limit lies between 10 and 11 px. Below it nothing at all may be drawn, so any pixel with
    // some alpha counts.
    struct Case { int size; bool drawn; };
    for (auto c : { Case { 10, false }, Case { 5, false }, Case { 11, true }, Case { 40, true } })
    {
        const auto knob = drawKnob (0.7f, style, c.size);
        EXPECT_EQ (countPixels (knob, [] (juce::Colour p) { return p.getAlpha() != 0; }) > 0, c.drawn) << c.size;
    }
}

TEST (HardwareKnob, DisabledKnobIsPaleAndVeiled)
{
    auto onPanel = [] (bool enabled)
    {
        Canvas canvas (100, 100);
        // An opaque panel is needed because the disabled knob is partly transparent, and its
        // colours are judged after blending.
        canvas.g.fillAll (mw::hw::col::body);
        mw::ui::HardwareKnobStyle style;
        style.accent = mw::ui::C::orange;
        style.enabled = enabled;
        // Position 1 sweeps the arc past nine o'clock (270 degrees) and turns the pointer to 504
        // degrees, which is 144 after a full turn. One image thus serves both probes.
        mw::ui::drawHardwareKnob (canvas.g, { 0.0f, 0.0f, 100.0f, 100.0f }, 1.0f, knobStart, knobEnd, style);
        return canvas.image;
    };

    const auto enabled = onPanel (true);
    const auto disabled = onPanel (false);

    // The arc at nine o'clock: full accent, or 45 % of it over the panel.
    const auto arcOn = enabled.getPixelAt (14, 50);
    const auto arcOff = disabled.getPixelAt (14, 50);
    EXPECT_TRUE (closeTo (arcOn, mw::ui::C::orange, 8)) << arcOn.toDisplayString (true);
    EXPECT_FALSE (isOrange (arcOff)) << arcOff.toDisplayString (true);
    // Taking red minus blue cancels whatever the panel adds equally to both channels, leaving the
    // accent's share: 0.45 * (255 - 19) = 106.2.
    EXPECT_NEAR (arcOff.getRed() - arcOff.getBlue(), 0.45 * (0xff - 0x13), 16.0);

    // The pointer dot at the end of the travel (144 degrees, 0.66 k from the cap centre):
    // dark when enabled, half faded under the veil when not.
    EXPECT_TRUE (closeTo (enabled.getPixelAt (60, 61), juce::Colour (0xff2a2d31), 10))
        << enabled.getPixelAt (60, 61).toDisplayString (true);
    // The pointer's own dark colour has a brightness of 0x31 / 255 = 0.19, so passing 0.35 shows
    // that the veil has lightened it.
    EXPECT_GT (disabled.getPixelAt (60, 61).getBrightness(), 0.35f);
    EXPECT_GT (disabled.getPixelAt (50, 40).getBrightness(), 0.8f) << "the veiled cap stays light";
}

//==================================================================================================
// Screws and screens

TEST (Screw, HasADarkSocketInALightHead)
{
    Canvas canvas (20, 20);
    canvas.g.fillAll (mw::hw::col::body);
    mw::hw::drawScrew (canvas.g, { 10.0f, 10.0f });

    EXPECT_TRUE (closeTo (canvas.at (10, 10), juce::Colour (0xff202226), 24)) << canvas.at (10, 10).toDisplayString (true);
    EXPECT_GT (canvas.at (8, 7).getBrightness(), 0.6f) << "lit upper left of the head";
    // The centre of pixel (1, 1) is 8.5 px from the screw's centre on both axes, 12 px in a
    // straight line, so the panel colour must be untouched there.
    EXPECT_EQ (canvas.at (1, 1), mw::hw::col::body) << "the screw stays within its 9.6 px shadow";
}

TEST (Screen, IsDarkGlassInARecessUnderAFaintGlare)
{
    Canvas canvas (120, 80);
    canvas.g.fillAll (mw::hw::col::body);
    const juce::Rectangle<float> glass (10.0f, 10.0f, 100.0f, 60.0f);
    mw::hw::drawScreen (canvas.g, glass);

    // The glass covers x 10 to 110 and y 10 to 70. These two probes sit near its bottom and top
    // edges, each with its own expected colour.
    EXPECT_TRUE (closeTo (canvas.at (60, 68), mw::hw::col::screen, 4));
    EXPECT_TRUE (closeTo (canvas.at (60, 12), juce::Colour (0xff101216), 4));
    const auto recess = canvas.at (60, 8);   // between the glass and the outer shadow
    EXPECT_LT (recess.getBrightness(), mw::hw::col::body.getBrightness());

    // Both samples must be taken before the glare is painted onto the same canvas. The points are
    // at equal height, each 10 px in from its side of the glass, so they differ only in left and
    // right.
    const auto before = canvas.at (20, 15);
    const auto notGlared = canvas.at (100, 15);
    mw::hw::drawScreenGlare (canvas.g, glass);
    EXPECT_GT (canvas.at (20, 15).getBrightness(), before.getBrightness()) << "the glare's left part";
    EXPECT_EQ (canvas.at (100, 15), notGlared) << "the glare's right edge slants away";
    // An exact match 5 px above the glass also shows that the recess drawn earlier does not spread
    // that far.
    EXPECT_EQ (canvas.at (60, 5), mw::hw::col::body) << "the glare stays on the glass";
}

} // namespace
