// The output chain: drive, tone, EQ, punch, clipper, block splitting and meters, measured on
// the engine's output.

#include "engine/Biquad.h"
#include "engine/DriveCurves.h"
#include "engine/FastMath.h"
#include "support/EngineRender.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace
{

constexpr double rate = 48000.0;

Rendered renderTone (const Settings& s, int numSamples = ms (300), float velocity = 1.0f)
{
    auto e = preparedEngine (rate);
    return render (*e, s, { { 0, velocity, 60 } }, numSamples);
}

// Harmonic level relative to the fundamental over the steady part of the tone.
double harmonic (const Rendered& r, int n)
{
    const auto from = (size_t) ms (50), to = (size_t) ms (250);
    return magnitudeAt (r.left, 400.0 * n, rate, from, to) / magnitudeAt (r.left, 400.0, rate, from, to);
}

// A kick made loud enough to drive every stage hard.
Settings loudKick()
{
    Settings s;
    s.body_level = 1.0f; s.sub_level = 1.0f; s.drive_sub = true;
    s.click_level = 1.0f; s.click_type = 4;
    s.drive_amt = 1.0f; s.drive_type = 3;
    s.punch = 1.0f; s.eq_low = 12.0f; s.eq_mid = 9.0f; s.eq_high = 12.0f;
    s.rmb_level = 1.0f; s.rmb_feedback = 0.9f; s.rmb_drive = 1.0f;
    return s;
}

} // namespace

TEST (EngineOutputChain, DriveAmountZeroLeavesTheKickUndistortedWhateverTheCurve)
{
    auto s = steadyToneSettings();
    s.drive_mix = 1.0f;   // the driven path, through the oversampler
    s.drive_amt = 0.0f;
    s.drive_type = 0;
    const auto reference = renderTone (s);
    EXPECT_LT (harmonic (reference, 2), 1.0e-4);
    EXPECT_LT (harmonic (reference, 3), 1.0e-4);
    for (int type = 1; type <= 6; ++type)
    {
        s.drive_type = type;
        EXPECT_EQ (renderTone (s).left, reference.left) << type;
    }

    // The same tone driven hard is rich in harmonics.
    s.drive_type = 0;
    s.drive_amt = 1.0f;
    EXPECT_GT (harmonic (renderTone (s), 3), 0.05);
}

TEST (EngineOutputChain, EveryDriveCurveStaysBounded)
{
    for (int type = 0; type <= 7; ++type)
    {
        for (float amount : { 0.1f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " amount " << amount);
            auto s = loudKick();
            s.drive_type = type;
            s.drive_amt = amount;
            s.punch = 0.0f;
            s.eq_low = s.eq_mid = s.eq_high = 0.0f;
            s.rmb_on = false;
            s.clip = false;
            auto e = preparedEngine (rate);
            const auto out = render (*e, s, { { 0 }, { ms (150) } }, ms (300));
            EXPECT_TRUE (allFinite (out.left));
            // Every curve is bounded by 1; the down-sampling filter, the DC blocker and the
            // resonant low cut overshoot on a squared-off kick, and the chain scales by 0.6.
            EXPECT_LT (peakOf (out.left), 2.0f);
            EXPECT_GT (peakOf (out.left), 0.1f);
        }
    }
}

TEST (EngineOutputChain, CrushHoldsAndRequantises)
{
    // At full amount: a new value every 25 samples (the first once the counter, 0 after
    // prepare, reaches 24), scaled by 4, in steps of 1/8, then a tanh.
    float held = 0.0f;
    double count = 0.0;
    const drive::Crush full (1.0f, 1.0, held, count);
    std::vector<float> in, out;
    for (int i = 0; i < 100; ++i)
    {
        in.push_back (0.01f * i - 0.4f);
        out.push_back (full (in.back()));
    }
    for (int i = 0; i < 100; ++i)
    {
        const float heldInput = i < 24 ? 0.0f : in[(size_t) (24 + (i - 24) / 25 * 25)];
        EXPECT_FLOAT_EQ (out[(size_t) i], std::tanh (std::round (4.0f * heldInput * 8.0f) / 8.0f)) << i;
    }

    // At zero: every sample is taken and quantised in steps of 1/16384.
    float held0 = 0.0f;
    double count0 = 0.0;
    const drive::Crush none (0.0f, 1.0, held0, count0);
    for (float x : { 0.3f, 0.30001f, -0.7f, 1.0e-5f })
        EXPECT_FLOAT_EQ (none (x), std::tanh (std::round (x * 16384.0f) / 16384.0f)) << x;
}

TEST (EngineOutputChain, FlatEqIsTransparentWhateverTheMidFrequency)
{
    // Each 0 dB section passes an impulse unchanged.
    for (double f : { 150.0, 400.0, 3000.0 })
    {
        Biquad shelfLow, peak, shelfHigh;
        shelfLow.setLowShelf (90.0, 0.0, rate);
        peak.setPeak (f, 1.2, 0.0, rate);
        shelfHigh.setHighShelf (5000.0, 0.0, rate);
        for (int i = 0; i < 64; ++i)
        {
            const float x = i == 0 ? 1.0f : 0.0f;
            EXPECT_NEAR (shelfHigh.process (peak.process (shelfLow.process (x))), x, 1.0e-6f) << f << " " << i;
        }
    }

    // And the whole engine renders the same kick for any mid frequency at 0 dB.
    Settings s;
    s.eq_low = s.eq_mid = s.eq_high = 0.0f;
    const auto renderWithMid = [&] (float f)
    {
        auto t = s;
        t.eq_mid_freq = f;
        auto e = preparedEngine (rate);
        return render (*e, t, { { 0 } }, ms (200));
    };
    const auto reference = renderWithMid (150.0f);
    for (float f : { 400.0f, 3000.0f })
    {
        const auto other = renderWithMid (f);
        for (size_t i = 0; i < reference.left.size(); ++i)
            ASSERT_NEAR (other.left[i], reference.left[i], 1.0e-5f) << f << " at " << i;
    }
}

TEST (EngineOutputChain, EqAndLowCutShapeTheSpectrum)
{
    // +9 dB at the mid frequency lifts a tone there by 9 dB.
    auto s = steadyToneSettings();
    const double flat = magnitudeAt (renderTone (s).left, 400.0, rate, (size_t) ms (50), (size_t) ms (250));
    s.eq_mid = 9.0f;
    s.eq_mid_freq = 400.0f;
    const double boosted = magnitudeAt (renderTone (s).left, 400.0, rate, (size_t) ms (50), (size_t) ms (250));
    EXPECT_NEAR (20.0 * std::log10 (boosted / flat), 9.0, 0.1);

    // An 80 Hz low cut takes a 20 Hz sub down by more than 40 dB (24 dB/octave).
    auto sub = subOnlySettings();
    sub.key = 4; sub.octave = 0; sub.fine = 0.0f;   // E0, 20.6 Hz
    const auto level = [&] (float lowCut)
    {
        auto t = sub;
        t.low_cut = lowCut;
        auto e = preparedEngine (rate);
        return magnitudeAt (render (*e, t, { { 0 } }, ms (2000)).left, 20.6, rate, (size_t) ms (500), (size_t) ms (2000));
    };
    EXPECT_LT (level (80.0f), 0.01 * level (10.0f));
}

TEST (EngineOutputChain, ClipperKeepsTheCeilingTimesTheOutputGain)
{
    for (float gainDb : { -6.0f, 0.0f, 6.0f, 12.0f })
    {
        SCOPED_TRACE (gainDb);
        auto s = loudKick();
        s.ceiling = -0.8f;
        s.out_gain = gainDb;
        auto e = preparedEngine (rate);
        const auto out = render (*e, s, { { 0 }, { ms (100) }, { ms (110) } }, ms (400), 256);
        const float limit = std::pow (10.0f, -0.8f / 20.0f) * std::pow (10.0f, gainDb / 20.0f);
        EXPECT_LE (peakOf (out.left), limit * 1.000001f);
        EXPECT_LE (peakOf (out.right), limit * 1.000001f);
        EXPECT_GT (peakOf (out.left), 0.9f * limit);   // it does get there
    }
}

TEST (EngineOutputChain, ClipperLeavesQuietSamplesAloneAndReportsNoReduction)
{
    auto s = steadyToneSettings();   // about 0.48 peak, below 0.6 x the ceiling gain (0.547)
    s.clip = true;
    s.ceiling = -0.8f;
    auto e = preparedEngine (rate);
    const auto clipped = render (*e, s, { { 0, 1.0f, 60 } }, ms (300));
    EXPECT_EQ (e->clipReduction.load(), 0.0f);
    s.clip = false;
    EXPECT_EQ (renderTone (s).left, clipped.left);

    // A loud block reports its reduction.
    auto loud = loudKick();
    auto f = preparedEngine (rate);
    render (*f, loud, { { 0 } }, 512);
    EXPECT_GT (f->clipReduction.load(), 1.0f);
}

TEST (EngineOutputChain, PunchZeroIsTheIdentity)
{
    // With punch 0 and no drive the chain is linear: half the velocity is exactly half the
    // output. The punch shaper's followers depend on level, so any other punch is not.
    auto s = steadyToneSettings();
    s.vel_sens = 1.0f;
    s.punch = 0.0f;
    const auto full = renderTone (s, ms (300), 1.0f);
    const auto half = renderTone (s, ms (300), 0.5f);
    for (size_t i = 0; i < full.left.size(); ++i)
        ASSERT_EQ (half.left[i], 0.5f * full.left[i]) << i;

    s.punch = 0.5f;
    const auto fullPunched = renderTone (s, ms (300), 1.0f);
    const auto halfPunched = renderTone (s, ms (300), 0.5f);
    double worst = 0.0;
    for (size_t i = 0; i < fullPunched.left.size(); ++i)
        worst = std::max (worst, (double) std::abs (halfPunched.left[i] - 0.5f * fullPunched.left[i]));
    EXPECT_GT (worst, 1.0e-4);
}

TEST (EngineOutputChain, PunchRaisesOrSoftensTheAttack)
{
    auto s = steadyToneSettings();
    const auto onset = [&] (float punch)
    {
        auto t = s;
        t.punch = punch;
        return peakOf (renderTone (t).left, 0, (size_t) ms (4));
    };
    const float neutral = onset (0.0f);
    EXPECT_GT (onset (1.0f), 1.3f * neutral);
    EXPECT_LT (onset (1.0f), 2.0f * neutral);
    EXPECT_LT (onset (-1.0f), 0.9f * neutral);
}

TEST (EngineOutputChain, OversizedBlockRendersLikePreparedSizeBlocks)
{
    Settings s;   // everything on, rumble with delay
    s.click_type = 2;
    s.glide = 50.0f;
    const std::vector<Hit> hits { { 100, 0.9f, 40 }, { 511, 1.0f, -1 }, { 512, 0.5f, 48 }, { 1700, 1.0f, 36 },
                                  { 1701, 0.7f, -1 }, { 3000, 1.0f, -1 } };
    auto split = preparedEngine (rate, 512);
    auto whole = preparedEngine (rate, 512);
    for (int pass = 0; pass < 3; ++pass)   // state carries over between host blocks too
    {
        const auto a = render (*split, s, hits, 2048, 512);

        Rendered b;
        b.left.assign (2048, 0.0f);
        b.right = b.rumbleLeft = b.rumbleRight = b.left;
        std::vector<KickEngine::Trigger> triggers;
        for (const auto& h : hits)
            triggers.push_back ({ h.at, h.velocity, h.note });   // 3000 lies beyond the block: dropped
        float* main[] { b.left.data(), b.right.data() };
        float* rumble[] { b.rumbleLeft.data(), b.rumbleRight.data() };
        whole->process (s, 120.0, triggers.data(), (int) triggers.size(), main, rumble, 2048);

        EXPECT_EQ (a.left, b.left) << pass;
        EXPECT_EQ (a.right, b.right) << pass;
        EXPECT_EQ (a.rumbleLeft, b.rumbleLeft) << pass;
        EXPECT_EQ (split->outputPeak.load(), whole->outputPeak.load());   // meters of the last chunk
    }
}

TEST (EngineOutputChain, TriggerBeyondTheBlockStartsAtTheNextBlock)
{
    Settings s;
    s.click_type = 1;   // no noise: its seed depends on the offset
    s.rmb_output = 1;
    const auto run = [&] (int offset)
    {
        auto e = preparedEngine (rate, 512);
        Rendered r;
        r.left.assign (512, 0.0f);
        r.right = r.rumbleLeft = r.rumbleRight = r.left;
        float* main[] { r.left.data(), r.right.data() };
        float* rumble[] { r.rumbleLeft.data(), r.rumbleRight.data() };
        // A first kick so that the rumble is ringing when the second one ducks it.
        const KickEngine::Trigger first { 0, 1.0f, -1 };
        std::vector<float> scratch (512 * 4);
        float* m[] { scratch.data(), scratch.data() + 512 };
        float* rb[] { scratch.data() + 1024, scratch.data() + 1536 };
        for (int i = 0; i < 40; ++i)
            e->process (s, 120.0, i == 0 ? &first : nullptr, i == 0 ? 1 : 0, m, rb, 256);
        const KickEngine::Trigger late { offset, 1.0f, -1 };
        e->process (s, 120.0, offset >= 256 ? &late : nullptr, offset >= 256 ? 1 : 0, m, rb, 256);
        const KickEngine::Trigger now { 0, 1.0f, -1 };
        e->process (s, 120.0, offset < 256 ? &now : nullptr, offset < 256 ? 1 : 0, main, rumble, 512);
        return r;
    };
    const auto atNextBlock = run (0);
    const auto beyondEnd = run (300);
    EXPECT_EQ (beyondEnd.left, atNextBlock.left);
    EXPECT_EQ (beyondEnd.rumbleLeft, atNextBlock.rumbleLeft);   // including the duck
}

TEST (EngineOutputChain, LatencyIsTheOversamplers)
{
    KickEngine e;
    EXPECT_EQ (e.latencyInSamples(), 0.0);
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        e.prepare (sr, 512);
        EXPECT_NEAR (e.latencyInSamples(), 3.137, 0.01) << sr;
    }
}

TEST (EngineOutputChain, MetersDescribeTheLastBlock)
{
    Settings s;
    auto e = preparedEngine (rate);
    const auto out = render (*e, s, { { 0 } }, 512);
    EXPECT_FLOAT_EQ (e->outputPeak.load(), std::max (peakOf (out.left), peakOf (out.right)));
    EXPECT_GT (e->outputPeak.load(), 0.1f);

    float* main[] { nullptr, nullptr };
    e->process (s, 120.0, nullptr, 0, main, nullptr, 0);
    EXPECT_EQ (e->outputPeak.load(), 0.0f);
    EXPECT_EQ (e->clipReduction.load(), 0.0f);
    EXPECT_EQ (e->rumblePeak.load(), 0.0f);
}

namespace
{

// One unit impulse at the engine's rate: played as the sample layer, the engine's output is the
// impulse response of its chain.
std::shared_ptr<const SampleData> impulseLayer (double sampleRate)
{
    auto d = std::make_shared<SampleData>();
    d->sampleRate = sampleRate;
    d->buffer.setSize (1, 8);
    d->buffer.clear();
    d->buffer.setSample (0, 0, 1.0f);
    return d;
}

} // namespace

TEST (EngineOutputChain, PartialDriveMixHasNoCombFilter)
{
    // Drive at 0 makes the driven path the dry one run through the oversampler and the tone
    // filter (opened fully): a blend must lie between the two paths, with no notch where a
    // delayed and an undelayed copy would cancel.
    constexpr int order = 16;
    for (const double sr : { 44100.0, 48000.0 })
    {
        auto s = cleanSettings();
        s.body_level = s.sub_level = 0.0f;
        s.smp_level = 1.0f;
        s.drive_tone = 18000.0f;

        std::vector<std::vector<float>> spectra;
        for (const float mix : { 0.0f, 0.5f, 1.0f })
        {
            s.drive_mix = mix;
            auto e = preparedEngine (sr);
            e->setSample (impulseLayer (sr));
            spectra.push_back (magnitudeSpectrum (render (*e, s, { { 0 } }, 1 << order).left, order));
        }

        double worst = 0.0, worstHz = 0.0;
        for (size_t k = 1; k < spectra[0].size(); ++k)
        {
            const double hz = (double) k * sr / (1 << order);
            if (hz < 20.0 || hz > 16000.0)
                continue;
            const double dry = spectra[0][k], half = spectra[1][k], wet = spectra[2][k];
            const double below = 20.0 * std::log10 (std::min (dry, wet) / half);
            const double above = 20.0 * std::log10 (half / std::max (dry, wet));
            if (std::max (below, above) > worst)
            {
                worst = std::max (below, above);
                worstHz = hz;
            }
        }
        EXPECT_LT (worst, 1.0) << "dB outside the two paths at " << worstHz << " Hz, " << sr << " Hz";
    }
}

TEST (EngineOutputChain, CrushWhistleKeepsItsPitchAtEverySessionRate)
{
    // The crushed kick's sample-and-hold line: the strongest component between 2 and 15 kHz.
    auto s = cleanSettings();
    s.drive_type = 5;
    s.drive_amt = 0.8f;
    s.drive_mix = 1.0f;
    s.drive_tone = 18000.0f;
    s.decay = 900.0f;

    const auto linePitch = [&s] (double sr)
    {
        constexpr int order = 15;
        auto e = preparedEngine (sr);
        const auto spectrum = magnitudeSpectrum (render (*e, s, { { 0 } }, (int) (0.8 * sr)).left, order,
                                                 (size_t) (0.05 * sr));
        const double binHz = sr / (1 << order);
        size_t best = 0;
        for (auto k = (size_t) (2000.0 / binHz); k < (size_t) (15000.0 / binHz); ++k)
            if (best == 0 || spectrum[k] > spectrum[best])
                best = k;
        return (double) best * binHz;
    };

    // Holding for 20 ticks of 96 kHz puts the line 4.8 kHz minus the kick's fundamental.
    const double at48 = linePitch (48000.0);
    EXPECT_NEAR (at48, 4750.0, 50.0);
    for (const double sr : { 44100.0, 88200.0, 96000.0 })
        EXPECT_NEAR (linePitch (sr), at48, 0.03 * at48) << sr;
}

TEST (EngineOutputChain, FastTanhIsCorrectlyRounded)
{
    // Against tanh in double rounded to float, over a comb of every positive float (the
    // function is odd) and the edges: zero, the series/exponential seam at 2^-6, saturation.
    int checked = 0;
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 997, ++checked)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        ASSERT_EQ (fastmath::tanh (x), (float) std::tanh ((double) x)) << x;
        ASSERT_EQ (fastmath::tanh (-x), -fastmath::tanh (x)) << x;
    }
    EXPECT_GT (checked, 2000000);
    for (const float x : { 0.015625f, std::nextafter (0.015625f, 0.0f), 9.0f, 9.5f, 1.0e-30f })
        EXPECT_EQ (fastmath::tanh (x), (float) std::tanh ((double) x)) << x;
    EXPECT_EQ (fastmath::tanh (HUGE_VALF), 1.0f);
    EXPECT_EQ (fastmath::tanh (-HUGE_VALF), -1.0f);
    EXPECT_TRUE (std::isnan (fastmath::tanh (std::nanf (""))));
    EXPECT_TRUE (std::signbit (fastmath::tanh (-0.0f)));
}

TEST (EngineOutputChain, AnIdleEngineWritesSilenceAndPlaysOnAsAFreshOne)
{
    // Once a kick and its rumble have died away the engine computes nothing and writes silence;
    // what it holds by then is so quiet that the next kick sounds as on a freshly prepared one.
    Settings heavy;
    heavy.punch = 0.8f;
    heavy.rmb_delay = 2;
    heavy.rmb_feedback = 0.85f;
    heavy.rmb_drive = 1.0f;
    const juce::ScopedNoDenormals noDenormals;   // as the processor renders
    for (const auto& s : { Settings {}, heavy })
    {
        auto played = preparedEngine (rate);
        const auto tail = render (*played, s, { { 0 } }, ms (25000));
        const auto silentFrom = tail.left.size() - (size_t) ms (1000);
        for (const auto* channel : { &tail.left, &tail.right, &tail.rumbleLeft, &tail.rumbleRight })
            EXPECT_TRUE (std::all_of (channel->begin() + (std::ptrdiff_t) silentFrom, channel->end(),
                                      [] (float v) { return v == 0.0f; }));
        EXPECT_EQ (played->outputPeak.load(), 0.0f);

        auto fresh = preparedEngine (rate);
        const auto again = render (*played, s, { { 0 } }, ms (1000));
        const auto first = render (*fresh, s, { { 0 } }, ms (1000));
        float difference = 0.0f;
        for (size_t i = 0; i < first.left.size(); ++i)
            difference = std::max ({ difference, std::abs (again.left[i] - first.left[i]),
                                     std::abs (again.rumbleLeft[i] - first.rumbleLeft[i]) });
        EXPECT_LT (difference, 1.0e-5f * peakOf (first.left));   // -100 dB: the reverb's floor
    }
}
