// The output chain's lane kernels against the scalar code they stand for, bit for bit: the EQ's
// sections as a wavefront, the clipper and its meter in lanes, and the property of the library's
// log10f that lets the meter take one log10 per block. Both as the baseline code and as the newer
// code the dispatcher runs.

#include "engine/BiquadWavefront.h"
#include "engine/CpuDispatch.h"
#include "engine/LevelRamps.h"
#include "engine/OutputChain.h"
#include "engine/SoftClipper.h"
#include "support/EveryFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tw::test
{
namespace
{

std::uint32_t bitsOf (float f)
{
    std::uint32_t b;
    std::memcpy (&b, &f, sizeof b);
    return b;
}

float fromBits (std::uint32_t b)
{
    float f;
    std::memcpy (&f, &b, sizeof f);
    return f;
}

// Runs body once as the baseline code and, where the CPU has it, once as the newer code.
template <typename Body>
void atEveryLevel (Body&& body)
{
    for (const auto level : { isa::Level::baseline, isa::Level::x86_64_v3 })
    {
        if (level == isa::Level::x86_64_v3 && isa::detected() != level)
            continue;
        isa::forceBaseline (level == isa::Level::baseline);
        SCOPED_TRACE (level == isa::Level::baseline ? "baseline code" : "newer code");
        body();
    }
    isa::forceBaseline (false);
}

// The output chain's kinds of sections (low cuts, shelves, a peak) with settings that vary by k.
Biquad section (int k)
{
    Biquad b;
    switch (k % 4)
    {
        case 0:  b.setHighPass (25.0 + 40.0 * k, 0.54 + 0.1 * k, 44100.0); break;
        case 1:  b.setLowShelf (90.0, 6.0 - 2.0 * k, 44100.0); break;
        case 2:  b.setPeak (400.0 + 300.0 * k, 1.2, -8.0 + k, 44100.0); break;
        default: b.setHighShelf (5000.0, 4.0 - k, 44100.0); break;
    }
    return b;
}

// Blocks of every length up to past the pipeline's depth and a few longer ones, back to back, so
// every fill and drain meets the states the block before left; the input holds zeros of both
// signs and a stretch of silence.
template <int sections>
void expectWavefrontIsTheSectionsOneByOne()
{
    SCOPED_TRACE (::testing::Message() << sections << " sections");
    Biquad oneByOne[sections], inLanes[sections];
    for (int k = 0; k < sections; ++k)
        oneByOne[k] = inLanes[k] = section (k);
    Biquad* lanePointers[sections];
    for (int k = 0; k < sections; ++k)
        lanePointers[k] = &inLanes[k];

    std::mt19937 rng (17);
    std::uniform_real_distribution<float> wide (-1.5f, 1.5f);
    int sample = 0;
    for (const int length : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 13, 64, 3, 100, 1, 0, 7 })
    {
        std::vector<float> in ((size_t) length), expected ((size_t) length), got ((size_t) length, -1.0f);
        for (int i = 0; i < length; ++i, ++sample)
            in[(size_t) i] = sample % 29 == 3 ? -0.0f : sample % 31 == 5 || (sample > 150 && sample < 170) ? 0.0f : wide (rng);
        for (int i = 0; i < length; ++i)
        {
            float x = in[(size_t) i];
            for (auto& b : oneByOne)
                x = b.process (x);
            expected[(size_t) i] = x;
        }
        int nextOut = 0;
        bool inOrder = true;
        isa::dispatch ([&]
        {
            BiquadWavefront<sections> wavefront (lanePointers);
            wavefront.run (length, [&] (int t) { return in[(size_t) t]; },
                           [&] (int t, float y)
                           {
                               inOrder &= t == nextOut++;
                               got[(size_t) t] = y;
                           });
            wavefront.storeStates (lanePointers);
        });
        EXPECT_TRUE (inOrder && nextOut == length) << "block of " << length;
        for (int i = 0; i < length; ++i)
            if (bitsOf (got[(size_t) i]) != bitsOf (expected[(size_t) i]))
            {
                ADD_FAILURE() << "block of " << length << ", sample " << i << ": " << got[(size_t) i] << ", one by one "
                              << expected[(size_t) i];
                return;
            }
        for (int k = 0; k < sections; ++k)
            ASSERT_TRUE (bitsOf (inLanes[k].s1) == bitsOf (oneByOne[k].s1) && bitsOf (inLanes[k].s2) == bitsOf (oneByOne[k].s2))
                << "section " << k << " after a block of " << length;
    }
}

TEST (OutputChainLanes, EqWavefrontIsTheSectionsRunOneByOne)
{
    atEveryLevel ([]
    {
        expectWavefrontIsTheSectionsOneByOne<1>();
        expectWavefrontIsTheSectionsOneByOne<5>();
        expectWavefrontIsTheSectionsOneByOne<8>();
    });
}

// The meter's reading of one clipped sample, as the sample-by-sample code takes it.
float scalarReduction (float inL, float inR, float magL, float magR)
{
    if (! (magL < inL || magR < inR))
        return 0.0f;
    const float ratio = std::max ({ magL, magR, 1.0e-6f }) / std::max ({ inL, inR, 1.0e-6f });
    return -std::max (20.0f * std::log10 (ratio), -100.0f);
}

// Inputs that meet every branch of the clipper: around the knee by single float steps, far
// beyond it, zeros of both signs, a subnormal, infinities, and spread values.
std::vector<float> clipperInputs (float ceiling, std::mt19937& rng)
{
    const float knee = SoftClipper (ceiling).knee;
    std::vector<float> v { 0.0f, -0.0f, 1.0e-40f, knee, -knee, 0.5f * knee, ceiling, 40.0f * ceiling, 1.0e30f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (int k = -64; k <= 256; ++k)
        v.push_back ((k % 2 == 0 ? 1.0f : -1.0f) * fromBits ((std::uint32_t) ((std::int64_t) bitsOf (knee) + k)));
    std::uniform_real_distribution<float> spread (-3.0f * ceiling, 3.0f * ceiling);
    for (int i = 0; i < 2000; ++i)
        v.push_back (spread (rng));
    std::shuffle (v.begin(), v.end(), rng);
    return v;
}

TEST (OutputChainLanes, ClipperInLanesIsTheScalarClipperAndItsMeter)
{
    atEveryLevel ([]
    {
        std::mt19937 rng (5);
        for (const float ceiling : { 1.0f, 0.912f, 0.25f, 2.0e-3f, 3.5f })
        {
            SCOPED_TRACE (::testing::Message() << "ceiling " << ceiling);
            const auto left = clipperInputs (ceiling, rng), right = clipperInputs (ceiling, rng);
            // Eight ceilings a step apart, as a ramp gives them, and one for all.
            for (const bool ramped : { false, true })
            {
                float ceilings[8];
                for (int j = 0; j < 8; ++j)
                    ceilings[j] = ramped ? ceiling * (1.0f - 0.01f * (float) j) : ceiling;
                ClipperInLanes lanesClipper;
                float expectedReduction = 0.0f;
                for (size_t i = 0; i + 8 <= left.size(); i += 8)
                {
                    auto l = lanes::loadLanes<lanes::Floats8> (left.data() + i), r = lanes::loadLanes<lanes::Floats8> (right.data() + i);
                    isa::dispatch ([&] { lanesClipper.clip (l, r, lanes::loadLanes<lanes::Floats8> (ceilings)); });
                    for (int j = 0; j < 8; ++j)
                    {
                        const SoftClipper clipper (ceilings[j]);
                        const float outL = clipper (left[i + (size_t) j]), outR = clipper (right[i + (size_t) j]);
                        ASSERT_EQ (bitsOf (l[j]), bitsOf (outL)) << left[i + (size_t) j];
                        ASSERT_EQ (bitsOf (r[j]), bitsOf (outR)) << right[i + (size_t) j];
                        expectedReduction = std::max (expectedReduction,
                                                      scalarReduction (std::abs (left[i + (size_t) j]), std::abs (right[i + (size_t) j]),
                                                                       std::abs (outL), std::abs (outR)));
                    }
                }
                EXPECT_EQ (bitsOf (lanesClipper.largestReduction (0.0f)), bitsOf (expectedReduction)) << (ramped ? "ramped" : "fixed");
            }
        }
    });
}

// The outputs and meters of writeOutput over a block mixing quiet runs, runs beyond the knee, a
// run holding a NaN and a tail shorter than a run, against the clipper sample by sample: with the
// clipper and without, with fixed and with ramping gains, with the rumble mixed in or on its own
// bus, and with both main outputs one channel (the right channel's samples land there last).
struct WriteOutputCase
{
    const char* name;
    bool clip, ramped, separateRumble, oneMainChannel;
};

TEST (OutputChainLanes, WriteOutputClipsAndMetersEveryKindOfRunAsSampleBySample)
{
    const WriteOutputCase cases[] {
        { "clipped", true, false, false, false },
        { "clipped while the gains ramp, the rumble on its own bus", true, true, true, false },
        { "clipped into one channel", true, false, false, true },
        { "unclipped while the gains ramp", false, true, false, false },
        { "unclipped into one channel, the rumble on its own bus", false, false, true, true },
    };
    atEveryLevel ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            constexpr int n = 61;
            Settings s;
            s.clip = c.clip;
            s.rmb_output = c.separateRumble ? 1 : 0;
            OutputChain chain;
            LevelRamps ramps;
            chain.prepare (48000.0, 512);
            ramps.prepare (48000.0, 512);
            ramps.update (s, n);   // stands on the first settings
            s.ceiling = -2.0f;
            s.out_gain = -1.5f;
            if (! c.ramped)
                ramps.reset();
            ramps.update (s, n);
            ASSERT_EQ (ramps.ramping (LevelRamps::ceilingRamp), c.ramped);

            std::vector<float> kick (n), rl (n), rr (n), outL (n, -1.0f), outR (n, -1.0f), rumbleL (n, -1.0f), rumbleR (n, -1.0f);
            std::mt19937 rng (9);
            std::uniform_real_distribution<float> quiet (-0.3f, 0.3f), loud (-2.5f, 2.5f);
            for (int i = 0; i < n; ++i)
            {
                const bool beyond = (i / 8) % 2 == 1 || i >= 56;
                kick[(size_t) i] = beyond ? loud (rng) : quiet (rng);
                rl[(size_t) i] = 0.3f * quiet (rng);
                rr[(size_t) i] = 0.3f * quiet (rng);
            }
            // In the fourth run, beyond the knee: the left is a NaN, the right the block's peak.
            rl[27] = std::numeric_limits<float>::quiet_NaN();
            kick[27] = 3.0f;

            float* main[] { outL.data(), c.oneMainChannel ? outL.data() : outR.data() };
            float* rumbleBus[] { rumbleL.data(), rumbleR.data() };
            const auto meters = chain.writeOutput (s, ramps, kick.data(), rl.data(), rr.data(), main, rumbleBus, n);

            const float* ceilings = ramps.valuesOrFill (LevelRamps::ceilingRamp, n);
            const float* gains = ramps.valuesOrFill (LevelRamps::outRamp, n);
            float peak = 0.0f, reduction = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                const auto at = (size_t) i;
                const SoftClipper clipper (ceilings[at]);
                const float l = c.separateRumble ? kick[at] : kick[at] + rl[at], r = c.separateRumble ? kick[at] : kick[at] + rr[at];
                const float cl = c.clip ? clipper (l) : l, cr = c.clip ? clipper (r) : r;
                reduction = std::max (reduction, scalarReduction (std::abs (l), std::abs (r), std::abs (cl), std::abs (cr)));
                const float gl = cl * gains[at], gr = cr * gains[at];
                peak = std::max ({ peak, std::abs (gl), std::abs (gr) });
                ASSERT_EQ (bitsOf (outL[at]), bitsOf (c.oneMainChannel ? gr : gl)) << "sample " << i;
                if (! c.oneMainChannel)
                {
                    ASSERT_EQ (bitsOf (outR[at]), bitsOf (gr)) << "sample " << i;
                }
                ASSERT_EQ (bitsOf (rumbleL[at]), bitsOf (c.separateRumble ? rl[at] * gains[at] : 0.0f)) << "sample " << i;
                ASSERT_EQ (bitsOf (rumbleR[at]), bitsOf (c.separateRumble ? rr[at] * gains[at] : 0.0f)) << "sample " << i;
            }
            EXPECT_EQ (reduction > 0.0f, c.clip);
            EXPECT_EQ (bitsOf (meters.peak), bitsOf (peak));
            EXPECT_EQ (bitsOf (meters.reduction), bitsOf (reduction));
        }
    });
}

// The meter keeps only the smallest ratio within (0, 1] of a block's reducing samples and takes
// its log10 once: that reading is the largest of theirs only if the library's log10f never falls
// as its argument rises there. Checked on every float of the range (a dense subset in sanitizer
// and unoptimised builds), the denormals included.
TEST (OutputChainLanes, LibraryLog10NeverFallsOverTheMetersRatios)
{
    const std::uint32_t one = bitsOf (1.0f);
    const auto falls = [] (std::uint32_t first, std::uint64_t count, std::uint32_t stride)
    {
        std::uint64_t failed = 0;
        std::uint32_t bits = first;
        float last = first > stride ? std::log10 (fromBits (first - stride)) : -std::numeric_limits<float>::infinity();
        for (std::uint64_t i = 0; i < count; ++i, bits += stride)
        {
            const float v = std::log10 (fromBits (bits));
            if (! (last <= v) && failed++ < 3)
                ADD_FAILURE() << "log10f falls at " << fromBits (bits) << " (bits " << bits << ")";
            last = v;
        }
        return failed;
    };
    EXPECT_EQ (forFloatPatterns (1, (std::uint64_t) one + 1, falls), 0u);
    EXPECT_EQ (std::log10 (1.0f), 0.0f);
}

} // namespace
} // namespace tw::test
