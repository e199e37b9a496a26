// The scope: where its parts sit, the level graph read oldest-first from the processor's ring,
// and the three meters' heights and colours.

#include "editor/ScopeDisplay.h"
#include "plugin/PluginProcessor.h"
#include "shared/ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace tw::scopeview;

// Checks the scope in two stages: first the numbers behind the drawing, then the drawn pixels.
// Levels stored in the processor's ring go through historyOldestFirst and graphPoints to become
// coordinates, which are compared with the layout for a 396 by 170 panel. The meter cases call
// meterBar directly and need no processor. The painting tests share a fixture that joins a real
// processor to the component and render into an off-screen image, so ring values must be stored
// before paint is called.
TEST (ScopeView, LayoutAtThePanelSize)
{
    const auto l = layoutFor (396, 170);
    EXPECT_EQ (l.graphX, 14.0f);
    EXPECT_EQ (l.graphWidth, 288.0f);
    EXPECT_EQ (l.baseline, 158.0f);
    EXPECT_EQ (l.meterX, 312.0f);
    EXPECT_EQ (l.bandTop, 30.0f);
    EXPECT_EQ (l.meterHeight, 114.0f);

    // Smaller than the margins around the parts: sizes must stop at zero instead of going
    // negative.
    const auto tiny = layoutFor (20, 10);
    EXPECT_EQ (tiny.graphWidth, 0.0f);
    EXPECT_EQ (tiny.graphHeight, 0.0f);
    EXPECT_EQ (tiny.meterHeight, 0.0f);
}

TEST (ScopeView, MeterHeightsAndColours)
{
    const auto red = juce::Colour (0xffff4a3a);
    const auto orange = mw::ui::C::orange;
    struct Case { Meter meter; float value; float fraction; juce::Colour colour; };
    // The out and rumble fractions are 1 + dB / 48, held between 0 and 1: -24 dB gives 0.5. Clip
    // is linear and full at 6, so 3 gives 0.5 and 9 stays at 1. The first two rows bracket the
    // change from orange to red. Zero, negative and NaN inputs must give an empty bar.
    const Case cases[] = {
        { out, 0.95f, 1.0f - 0.4455f / 48.0f, red },      // -0.45 dBFS
        { out, 0.94f, 1.0f - 0.5374f / 48.0f, orange },   // -0.54 dBFS
        { out, 1.5f, 1.0f, red },
        { out, 0.0f, 0.0f, orange },
        { out, -1.0f, 0.0f, orange },
        { clip, 3.0f, 0.5f, juce::Colour (0xffffc07a) },
        { clip, 6.0f, 1.0f, juce::Colour (0xffffc07a) },
        { clip, 9.0f, 1.0f, juce::Colour (0xffffc07a) },
        { rumble, std::pow (10.0f, -24.0f / 20.0f), 0.5f, juce::Colour (0xff8d939a) },
        { rumble, 0.0f, 0.0f, juce::Colour (0xff8d939a) },
        { rumble, 1.0e-4f, 0.0f, juce::Colour (0xff8d939a) },   // below -48 dB
        { clip, std::numeric_limits<float>::quiet_NaN(), 0.0f, juce::Colour (0xffffc07a) },
        { out, std::numeric_limits<float>::quiet_NaN(), 0.0f, orange },
    };
    for (const auto& c : cases)
    {
        const auto bar = meterBar (c.meter, c.value, 100.0f);
        EXPECT_NEAR (bar.height, 100.0f * c.fraction, 1.0e-2f) << "meter " << c.meter << " at " << c.value;
        EXPECT_EQ (bar.colour, c.colour) << "meter " << c.meter << " at " << c.value;
    }
}

struct ScopeDisplayTest : public ::testing::Test
{
    ScopeDisplayTest() { scope.setSize (396, 170); }

    void fillRing (float value)
    {
        for (auto& v : processor.scope)
            v.store (value);
    }

    // Declared before scope, which is constructed from it and so must also be destroyed first.
    tw::ThudwellProcessor processor;
    tw::ScopeDisplay scope { processor };
};

TEST_F (ScopeDisplayTest, SilenceIsAFlatLineOnTheBaseline)
{
    const auto layout = layoutFor (396, 170);
    const auto points = graphPoints (historyOldestFirst (processor), layout);

    for (const auto& p : points)
        ASSERT_EQ (p.y, layout.baseline);
    EXPECT_EQ (points.front().x, 14.0f);
    // The points span the full graph width, with the last one on the right edge at 302.
    EXPECT_EQ (points.back().x, 14.0f + 288.0f);
}

TEST_F (ScopeDisplayTest, GraphRunsFromTheOldestValueAtTheWriteIndex)
{
    fillRing (0.0f);
    // The write index is the next slot to overwrite, hence the oldest. With 600 points, slot 100
    // becomes point 0, slot 99 wraps round to point 599 and slot 0 becomes point 500.
    processor.scopeWrite.store (100);
    processor.scope[100].store (1.0f);                          // oldest: 0 dB, the top
    processor.scope[99].store (std::pow (10.0f, -24.0f / 20.0f)); // newest: half way
    processor.scope[0].store (4.0f);                             // above 0 dB stays at the top

    const auto layout = layoutFor (396, 170);
    const auto points = graphPoints (historyOldestFirst (processor), layout);

    EXPECT_NEAR (points[0].y, layout.baseline - layout.graphHeight, 1.0e-3f);
    EXPECT_NEAR (points[599].y, layout.baseline - layout.graphHeight / 2.0f, 1.0e-3f);
    EXPECT_NEAR (points[500].y, layout.baseline - layout.graphHeight, 1.0e-3f);
    EXPECT_EQ (points[1].y, layout.baseline);
}

// Orange-ish pixels of the graph area above the baseline.
int filledGraphPixels (const juce::Image& image)
{
    int count = 0;
    // Stops two rows short of the baseline at 158, so the line drawn in silence is not counted.
    for (int y = 30; y < 156; ++y)
        for (int x = 16; x < 300; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Red well above blue picks out orange and rejects greys.
            if (c.getAlpha() > 0 && (int) c.getRed() - (int) c.getBlue() > 40)
                ++count;
        }
    return count;
}

TEST_F (ScopeDisplayTest, PaintFillsTheGraphOnlyWhenThereIsOutput)
{
    auto paint = [this]
    {
        juce::Image image (juce::Image::ARGB, 396, 170, true);
        juce::Graphics g (image);
        scope.paint (g);
        return image;
    };

    EXPECT_EQ (filledGraphPixels (paint()), 0) << "silence draws only the baseline";

    fillRing (std::pow (10.0f, -24.0f / 20.0f));
    // The scan covers 284 by 126 pixels, 35784 in all, so the bound of 14400 is about 40 percent
    // of it and leaves room for edges.
    EXPECT_GT (filledGraphPixels (paint()), 288 * 50) << "a steady -24 dB fills half the graph";
}

TEST_F (ScopeDisplayTest, PaintsAtSizesTooSmallForItsParts)
{
    fillRing (0.5f);
    scope.holdMeters ({ 2.0f, 12.0f, 1.0f });
    // The last size keeps the full width but is shorter than the 30 where the band starts on the
    // normal panel.
    for (const auto& [w, h] : { std::pair (1, 1), std::pair (30, 20), std::pair (90, 40), std::pair (396, 24) })
    {
        scope.setSize (w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        scope.paint (g);   // a jassert fails the test in Debug
    }
}

} // namespace
