// The kick display: the peak buckets of the rendered hit, the pitch curve, the title and facts
// texts, what a click does and what is drawn before the first render.

#include "editor/HitDisplay.h"
#include "engine/Tuning.h"
#include "plugin/PluginProcessor.h"
#include "render/OfflineRender.h"
#include "support/AudioFileBytes.h"
#include "support/PointerEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

using namespace tw::hitview;

// Lays the display out at 804 by 170, the size most plot numbers below are worked out for. The
// processor is declared first because the display is built on it and must be destroyed before it.
struct HitDisplayTest : public ::testing::Test
{
    HitDisplayTest() { display.setSize (804, 170); }

    tw::ThudwellProcessor processor;
    tw::HitDisplay display { processor };
};

// A hit that has died away well before the display's 0.8 s.
tw::Settings shortHit()
{
    tw::Settings s;
    s.hold = 0.0f;
    s.decay = 40.0f;
    s.sub_decay = 40.0f;
    s.click_decay = 1.0f;
    return s;
}

// Pixels that are clearly the waveform's orange rather than the grey curve or white text.
int orangePixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Grey and white have nearly equal red and blue, so their difference stays near 0,
            // while orange has much more red. Untouched pixels have alpha 0 and do not count.
            if (c.getAlpha() > 0 && (int) c.getRed() - (int) c.getBlue() > 60)
                ++count;
        }
    return count;
}

// Calls paint directly on a cleared transparent image, so what the component leaves undrawn keeps
// alpha 0. No window is needed, but child components are not drawn.
juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

TEST (HitViewBuckets, MinimumAndMaximumPerSixtyFourSamplesIncludeZero)
{
    // 100 samples fill bucket 0 (samples 0 to 63) and part of bucket 1 (64 to 99). Bucket 1 holds
    // no negative sample, yet its minimum is 0 because each range is stretched to include zero.
    // The -0.9 on channel 1 would show as bucket 0's minimum if that channel were read.
    juce::AudioBuffer<float> hit (2, 100);
    hit.clear();
    hit.setSample (0, 3, 0.5f);
    hit.setSample (0, 60, -0.25f);
    hit.setSample (0, 70, 0.75f);       // second bucket only holds samples 64..99: all >= 0
    hit.setSample (1, 10, -0.9f);       // channel 1 is not shown

    const auto buckets = peakBuckets (hit);

    // The count is 600 even for this short buffer; 600 * 64 = 38400 samples is 0.8 s at 48 kHz.
    ASSERT_EQ (buckets.size(), 600u);
    EXPECT_EQ (buckets[0], std::make_pair (-0.25f, 0.5f));
    EXPECT_EQ (buckets[1], std::make_pair (0.0f, 0.75f));
    for (size_t i = 2; i < buckets.size(); ++i)
        ASSERT_EQ (buckets[i], std::make_pair (0.0f, 0.0f)) << "bucket " << i;
}

TEST_F (HitDisplayTest, UpdateShowsTheBucketsAndLengthOfTheRenderedHit)
{
    const auto s = shortHit();
    const auto hit = tw::render::renderHit (s, nullptr);
    ASSERT_LT (hit.getNumSamples(), numBuckets * bucketSamples) << "the hit should end inside the display";

    display.update (s);

    EXPECT_EQ (display.shownSettings(), s);
    EXPECT_FLOAT_EQ (display.shownLengthMs(), (float) hit.getNumSamples() / 48.0f);

    const auto& peaks = display.shownPeaks();
    ASSERT_EQ (peaks.size(), 600u);
    // Recomputes each bucket from the raw samples. The clamp covers the end of the hit: with 5000
    // samples, bucket 78 starts at 4992 and gets 8, while bucket 79 starts at 5056, has its
    // negative count raised to 0, and is expected flat without a pointer past the end being taken.
    for (int i = 0; i < numBuckets; ++i)
    {
        const int start = i * bucketSamples;
        const int num = std::clamp (hit.getNumSamples() - start, 0, bucketSamples);
        auto expected = std::make_pair (0.0f, 0.0f);
        if (num > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (hit.getReadPointer (0, start), num);
            expected = { std::min (range.getStart(), 0.0f), std::max (range.getEnd(), 0.0f) };
        }
        ASSERT_EQ (peaks[(size_t) i], expected) << "bucket " << i;
    }
    EXPECT_GT (peaks.front().second, 0.1f) << "the hit starts loud";
    EXPECT_EQ (peaks.back(), std::make_pair (0.0f, 0.0f)) << "buckets after the hit stay flat";
}

TEST_F (HitDisplayTest, UpdateRendersWithTheCurrentSampleLayer)
{
    tw::Settings s = shortHit();
    s.smp_level = 1.0f;
    display.update (s);
    // A copy, since the next update replaces the display's own peaks. The sample level is already
    // up in both renders, so the loaded layer is the only difference between them.
    const auto withoutLayer = display.shownPeaks();

    const auto noise = tw::test::makeSine (1, 48000, 48000.0, 2000.0, 0.9f);
    const auto bytes = tw::test::wavOf (noise, 48000.0);
    juce::String error;
    ASSERT_TRUE (processor.layerSampleFile (bytes, "tone.wav", error)) << error;

    display.update (s);
    EXPECT_NE (display.shownPeaks(), withoutLayer);
    EXPECT_GT (display.shownLengthMs(), 500.0f) << "the one-second layer rings on";
}

TEST (HitViewTexts, TitleNamesTheTunedNoteAndFrequency)
{
    struct Case { int key; int octave; float fine; const char* title; };
    // Key 0 is C and 11 is B, and the octave number changes at C, so B0 lies just below C1. Fine
    // is in cents: 50 gives 32.70 * 2^(50/1200) = 33.66, shown as 33.7.
    const Case cases[] = {
        { 0, 1, 0.0f, "KICK  C1  32.7 Hz" },
        { 5, 1, 0.0f, "KICK  F1  43.7 Hz" },
        { 9, 2, 0.0f, "KICK  A2  110.0 Hz" },
        { 11, 0, 0.0f, "KICK  B0  30.9 Hz" },
        { 0, 1, 50.0f, "KICK  C1  33.7 Hz" },
    };
    for (const auto& c : cases)
    {
        tw::Settings s;
        s.key = c.key;
        s.octave = c.octave;
        s.fine = c.fine;
        EXPECT_EQ (titleText (s), c.title);
    }
    EXPECT_EQ (titleText (tw::Settings {}), "KICK  F1  43.7 Hz") << "the default kick";
}

TEST (HitViewTexts, FactsGiveTheStartFrequencyAndLength)
{
    tw::Settings s;   // F1 at 43.65 Hz, 30 semitones above: 246.9 Hz
    EXPECT_EQ (factsText (s, 612.4f), "Starts at 247 Hz   |   612 ms long   |   click to play");

    // With no pitch drop the start is the tuned note itself, 43.65 Hz rounded to 44.
    s.pitch_amt = 0.0f;
    EXPECT_EQ (factsText (s, 0.0f), "Starts at 44 Hz   |   0 ms long   |   click to play");
}

TEST (HitViewPitch, CurveFallsFromTheStartToTheTunedNote)
{
    tw::Settings s;
    const double f0 = tw::keyFrequency (s);
    EXPECT_NEAR (pitchAt (s, 0.0), f0 * std::pow (2.0, 30.0 / 12.0), 1.0e-9);
    EXPECT_LT (pitchAt (s, 0.03), pitchAt (s, 0.01));
    EXPECT_NEAR (pitchAt (s, 0.8), f0, 1.0e-6 * f0) << "long after pitch_time the body sits on its note";

    s.pitch_time = 0.0f;   // below the curve's 1 ms floor: no division by zero
    EXPECT_TRUE (std::isfinite (pitchAt (s, 0.0005)));
}

TEST (HitViewPitch, FrequenciesMapLogarithmicallyAndClampToThePlot)
{
    const auto plot = plotFor (804, 170);
    EXPECT_EQ (plot.w, 776.0f);
    EXPECT_EQ (plot.h, 110.0f);
    EXPECT_EQ (plot.bottom(), 144.0f);

    struct Case { double hz; float y; };
    // The scale covers 20 to 2000 Hz, two decades over 110 px. 200 Hz is one decade up, so it lies
    // halfway at 144 - 55 = 89. 9000 and 5 Hz stop at the top and bottom edge.
    const Case cases[] = { { 20.0, 144.0f }, { 200.0, 89.0f }, { 2000.0, 34.0f }, { 9000.0, 34.0f }, { 5.0, 144.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (frequencyY (plot, c.hz), c.y, 1.0e-3f) << c.hz << " Hz";

    // Margins larger than the component must give an empty plot, not negative sizes.
    const auto tiny = plotFor (10, 10);
    EXPECT_EQ (tiny.w, 0.0f);
    EXPECT_EQ (tiny.h, 0.0f);
}

TEST_F (HitDisplayTest, NoWaveformBeforeTheFirstUpdate)
{
    EXPECT_TRUE (display.shownPeaks().empty());
    EXPECT_EQ (display.shownLengthMs(), 0.0f);
    EXPECT_EQ (orangePixels (paintOf (display)), 0);

    display.update (tw::Settings {});
    EXPECT_GT (orangePixels (paintOf (display)), 1000);
}

TEST_F (HitDisplayTest, PaintsAtSizesTooSmallForItsPlot)
{
    display.update (shortHit());
    tw::test::pressOn (display);   // flashing
    for (const auto& [w, h] : { std::pair (1, 1), std::pair (20, 10), std::pair (40, 50), std::pair (804, 30) })
    {
        display.setSize (w, h);
        paintOf (display);   // a jassert fails the test in Debug
    }
}

// The time labels under the plot are drawn in grey on the dark glass; none of their ink may reach
// the screen's rounded edge, where the bezel would cut it off.
TEST_F (HitDisplayTest, TimeLabelsStayInsideTheScreen)
{
    for (const int width : { 804, 500 })
    {
        display.setSize (width, 170);
        const auto image = paintOf (display);
        const auto plot = plotFor (width, 170);
        // Both start outside the image, so the first ink pixel sets them; right stays -1 if no
        // label was drawn.
        int left = width, right = -1;

        for (int y = (int) plot.bottom() + 1; y < (int) plot.bottom() + 13; ++y)
            for (int x = 0; x < width; ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 200 && c.getBlue() > 60)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }

        ASSERT_GE (right, 0) << "no label ink at width " << width;
        // Both limits keep 8 columns clear: 0 to 7 on the left and, at width 804, 796 to 803 on
        // the right.
        EXPECT_GE (left, 8) << "width " << width;
        EXPECT_LE (right, width - 9) << "width " << width;
    }
}

TEST_F (HitDisplayTest, ClickAuditionsTheKickAndFlashes)
{
    tw::test::pressOn (display);
    EXPECT_TRUE (processor.auditionRequested.load());
    EXPECT_EQ (display.flashLevel(), 1.0f);
}

// A host restoring states on its own thread replaces the layer many times during one render of
// the kick display; the render keeps the layer it started with alive until it is done.
TEST (HitDisplayThreads, RenderWhileAHostThreadReplacesTheLayer)
{
    tw::ThudwellProcessor processor;
    tw::HitDisplay display (processor);
    tw::Settings s = shortHit();
    s.smp_level = 1.0f;

    const auto bytes = tw::test::wavOf (tw::test::makeSine (1, 2400, 48000.0, 300.0, 0.8f), 48000.0);
    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    std::thread host ([&]
    {
        // Loads as fast as it can until told to stop, with a new name each time. Only accepted
        // layers are counted, so failed loads cannot satisfy the final check.
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::String error;
            if (processor.layerSampleFile (bytes, "layer " + juce::String (i), error))
                ++loads;
        }
    });

    for (int round = 0; round < 12; ++round)
    {
        display.update (s);
        ASSERT_EQ (display.shownPeaks().size(), 600u);
        for (const auto& [lo, hi] : display.shownPeaks())
            ASSERT_TRUE (std::isfinite (lo) && std::isfinite (hi));
    }
    // The flag must be set before the join, or the loading loop would never end and join would
    // wait forever.
    stop.store (true);
    host.join();
    EXPECT_GT (loads.load(), 12) << "layers were replaced during the renders";
}

} // namespace
