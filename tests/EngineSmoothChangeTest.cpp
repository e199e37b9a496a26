// Settings changed between blocks, and the host's reset: a change moves the sound without a
// click, a reset silences it at once, and settings that hold still sound as they always did
// (EngineReference keeps that exact).

#include "engine/Biquad.h"
#include "support/AllocationCounter.h"
#include "support/EngineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace tw;
using namespace tw::test;

namespace
{

constexpr int block = 512;

float largestSecondDifference (const std::vector<float>& y, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i + 1 < std::min (to, y.size()); ++i)
        m = std::max (m, std::abs (y[i + 1] - 2.0f * y[i] + y[i - 1]));
    return m;
}

// Renders `before` for two blocks (one kick at the start) and `after` for four more, on the main
// bus or the rumble bus.
std::vector<float> renderChange (KickEngine& engine, const Settings& before, const Settings& after, bool rumbleBus)
{
    const int numBlocks = 6;
    Rendered out;
    out.left.assign ((size_t) (numBlocks * block), 0.0f);
    out.right = out.rumbleLeft = out.rumbleRight = out.left;
    const KickEngine::Trigger kick { 0, 1.0f, 60 };
    for (int b = 0; b < numBlocks; ++b)
    {
        const size_t at = (size_t) (b * block);
        float* main[] { out.left.data() + at, out.right.data() + at };
        float* rumble[] { out.rumbleLeft.data() + at, out.rumbleRight.data() + at };
        engine.process (b < 2 ? before : after, 120.0, &kick, b == 0 ? 1 : 0, main, rumble, block);
    }
    return rumbleBus ? out.rumbleLeft : out.left;
}

struct Change
{
    const char* what;
    std::function<void (Settings&)> base, change;
    bool rumbleBus = false;
};

// The steady tone's settings with the whole chain in: drive, punch, EQ, clipper, rumble.
void wholeChain (Settings& s)
{
    s.drive_mix = 1.0f;
    s.drive_amt = 0.25f;
    s.clip = true;
    s.punch = 0.2f;
    s.eq_mid = -3.0f;
    s.low_cut = 25.0f;
    s.out_gain = 6.0f;
}

// The rumble on its own bus, long after its duck, fed by the held tone.
void rumbleAlone (Settings& s)
{
    s.rmb_on = true;
    s.rmb_output = 1;
    s.rmb_delay = 2;
    s.rmb_release = 20.0f;
}

void none (Settings&) {}

} // namespace

TEST (EngineSmoothChange, AParameterMovedBetweenBlocksIsNoStep)
{
    // The second difference at the boundary (and along any ramp after it) against the tone's
    // own largest before and after the change. A step of the output gain from 0 to -12 dB made
    // 245 times the tone's own; every row stays within a few times now.
    const std::vector<Change> changes {
        { "out_gain 0 to -12 dB", none, [] (Settings& s) { s.out_gain = -12.0f; } },
        { "out_gain 0 to -0.5 dB", none, [] (Settings& s) { s.out_gain = -0.5f; } },
        { "out_gain 0 to +12 dB", none, [] (Settings& s) { s.out_gain = 12.0f; } },
        { "out_gain 0 to -24 dB, whole chain", wholeChain, [] (Settings& s) { s.out_gain = -24.0f; } },
        { "body_level 1 to 0.5", none, [] (Settings& s) { s.body_level = 0.5f; } },
        { "body_level 1 to 0", none, [] (Settings& s) { s.body_level = 0.0f; } },
        { "sub_level 0 to 1", none, [] (Settings& s) { s.sub_level = 1.0f; } },
        { "click_level 0 to 1", [] (Settings& s) { s.click_decay = 200.0f; s.click_tone = 500.0f; },
          [] (Settings& s) { s.click_level = 1.0f; } },
        { "drive_mix 0 to 1", none, [] (Settings& s) { s.drive_mix = 1.0f; s.drive_amt = 0.25f; } },
        { "drive_mix 1 to 0, whole chain", wholeChain, [] (Settings& s) { s.drive_mix = 0.0f; } },
        { "ceiling -0.8 to -12 dB, whole chain", wholeChain, [] (Settings& s) { s.ceiling = -12.0f; } },
        { "eq_high 0 to +12 dB", none, [] (Settings& s) { s.eq_high = 12.0f; } },
        { "eq_high 0 to +12 dB, whole chain", wholeChain, [] (Settings& s) { s.eq_high = 12.0f; } },
        { "eq_mid 0 to +9 dB", none, [] (Settings& s) { s.eq_mid = 9.0f; } },
        { "eq_mid_freq 400 to 3000 Hz, whole chain", wholeChain, [] (Settings& s) { s.eq_mid_freq = 3000.0f; } },
        { "eq_low 0 to +12 dB", none, [] (Settings& s) { s.eq_low = 12.0f; } },
        { "low_cut 10 to 80 Hz", none, [] (Settings& s) { s.low_cut = 80.0f; } },
        { "decay 1000 to 40 ms (in the hold)", none, [] (Settings& s) { s.decay = 40.0f; } },
        { "rmb_level 0.45 to 1", rumbleAlone, [] (Settings& s) { s.rmb_level = 1.0f; }, true },
        { "rmb_level 0.45 to 0", rumbleAlone, [] (Settings& s) { s.rmb_level = 0.0f; }, true },
        { "rmb_duck 0.85 to 0 (in the duck)", [] (Settings& s) { rumbleAlone (s); s.rmb_release = 2000.0f; },
          [] (Settings& s) { s.rmb_duck = 0.0f; }, true },
    };

    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const auto& c : changes)
        {
            auto before = steadyToneSettings();
            before.hold = 3000.0f;   // the tone holds through the rumble's build-up too
            c.base (before);
            auto after = before;
            c.change (after);

            // The rumble needs its reverb filled and its duck over: the change comes 1 s in.
            auto engine = preparedEngine (rate, block);
            if (c.rumbleBus)
                for (int i = 0; i < (int) rate / block; ++i)
                    renderChange (*engine, before, before, true);
            const auto y = renderChange (*engine, before, after, c.rumbleBus);

            const size_t boundary = 2 * block;
            const size_t rampEnd = boundary + (size_t) ms (10.0, rate);
            const float own = std::max (largestSecondDifference (y, block / 2, boundary - 2),
                                        largestSecondDifference (y, rampEnd, y.size()));
            const float atBoundary = largestSecondDifference (y, boundary - 2, rampEnd);
            ASSERT_GT (own, 0.0f) << c.what;
            std::printf ("  %-42s %6.0f Hz  boundary / own %7.2f\n", c.what, rate, (double) (atBoundary / own));
            EXPECT_LT (atBoundary, 4.0f * own) << c.what << " at " << rate << " Hz";
        }
    }
}

namespace
{

// The peak above 1 kHz (24 dB/octave) of the main output between two sample positions, dBFS.
double peakAbove1kHz (const std::vector<float>& x, double rate, size_t from, size_t to)
{
    Biquad h1, h2;
    h1.setHighPass (1000.0, 0.54, rate);
    h2.setHighPass (1000.0, 1.31, rate);
    float peak = 0.0f;
    for (size_t i = 0; i < std::min (to, x.size()); ++i)
    {
        const float y = h2.process (h1.process (x[i]));
        if (i >= from)
            peak = std::max (peak, std::abs (y));
    }
    return 20.0 * std::log10 (std::max (peak, 1.0e-12f));
}

} // namespace

TEST (EngineSmoothChange, DriveMixLeavingOneHasNoTransient)
{
    // Init Kick, the mix moved away from 1 213 ms into a hit. The dry path's filters used to
    // start from rest there and ring: -20.4 dBFS above 1 kHz for 1 to 0, -50.2 dBFS for 1 to
    // 0.5. Now the dry path carries on where it would have been and the mix glides: what is
    // left above 1 kHz (about -75 and -81 dBFS) is the glide's own, more than 50 dB under.
    const double rate = 48000.0;
    const int at = (int) std::lround (0.213 * rate / block) * block;
    const int length = at + ms (100);
    for (const float mix : { 0.0f, 0.5f })
    {
        const Settings full;
        auto partial = full;
        partial.drive_mix = mix;

        const auto renderWith = [&] (const Settings& first, const Settings& second)
        {
            auto engine = preparedEngine (rate, block);
            auto head = render (*engine, first, { { 0 } }, at);
            const auto tail = render (*engine, second, {}, length - at);
            head.left.insert (head.left.end(), tail.left.begin(), tail.left.end());
            return head.left;
        };
        const auto switched = renderWith (full, partial);
        const size_t from = (size_t) (at - ms (1)), to = (size_t) (at + ms (20));
        const double step = peakAbove1kHz (switched, rate, from, to);
        const double steady = std::max (peakAbove1kHz (renderWith (full, full), rate, from, to),
                                        peakAbove1kHz (renderWith (partial, partial), rate, from, to));
        std::printf ("  drive_mix 1 to %.1f: %.1f dBFS above 1 kHz around the switch, %.1f dBFS without it\n",
                     (double) mix, step, steady);
        EXPECT_LT (step, -70.0) << "mix " << mix;
    }
}

TEST (EngineSmoothChange, ResetSilencesTheKickAndTheRumbleWithoutAllocating)
{
    // A kick with its rumble and echoes ringing, reset 200 ms in: the next block is silent, and
    // a kick after it plays exactly as on a freshly prepared engine.
    Settings s;
    s.rmb_level = 1.0f;
    s.rmb_feedback = 0.9f;
    auto engine = preparedEngine (48000.0, block);
    const auto ringing = render (*engine, s, { { 0 } }, ms (200));
    ASSERT_GT (peakOf (ringing.left, (size_t) ms (150)), 1.0e-3f);

    {
        ScopedAllocationCounter counter;
        engine->reset();
        EXPECT_EQ (counter.allocations(), 0u);
        EXPECT_EQ (counter.locks(), 0u);
    }
    EXPECT_FALSE (engine->anyVoiceActive());

    const auto next = render (*engine, s, {}, block);
    EXPECT_LT (peakOf (next.left), 1.0e-6f);   // -120 dBFS
    EXPECT_LT (peakOf (next.right), 1.0e-6f);

    const auto again = render (*engine, s, { { 0 } }, ms (300));
    const auto fresh = render (*preparedEngine (48000.0, block), s, { { 0 } }, ms (300));
    EXPECT_EQ (again.left, fresh.left);
    EXPECT_EQ (again.rumbleLeft, fresh.rumbleLeft);
}

TEST (EngineSmoothChange, ResetEngineAllocatesVoicesAsAFreshOne)
{
    // Two kicks leave the next voice slot at the third; after a reset three kicks that overlap
    // (each stealing the one before) sum in the same order as on a freshly prepared engine, so
    // the two play the same to the last bit.
    Settings s;
    s.rmb_level = 1.0f;
    s.glide = 30.0f;
    auto engine = preparedEngine (48000.0, block);
    render (*engine, s, { { 0 }, { ms (100) } }, ms (200));
    engine->reset();

    const std::vector<Hit> overlapping { { 0 }, { ms (1) }, { ms (2), 0.7f } };
    const auto again = render (*engine, s, overlapping, ms (300));
    const auto fresh = render (*preparedEngine (48000.0, block), s, overlapping, ms (300));
    EXPECT_EQ (again.left, fresh.left);
    EXPECT_EQ (again.rumbleLeft, fresh.rumbleLeft);
}
