// The rumble: delay lengths, echoes, duck, key resonator, freezing and routing, measured on
// the engine's rumble output.

#include "engine/CpuDispatch.h"
#include "engine/RumbleReverb.h"
#include "support/EngineRender.h"

#include <gtest/gtest.h>

#include <complex>

using namespace tw;
using namespace tw::test;

namespace
{

constexpr double rate = 48000.0;

// The rumble alone on the second bus, undriven and unducked, so that renders differing in
// one setting can be compared sample by sample.
Settings rumbleProbe()
{
    Settings s;
    s.rmb_output = 1;
    s.rmb_duck = 0.0f;
    s.rmb_feedback = 0.0f;
    s.out_gain = 0.0f;
    return s;
}

Rendered renderRumble (const Settings& s, const std::vector<Hit>& hits, int numSamples, double bpm = 120.0)
{
    auto e = preparedEngine (rate);
    return render (*e, s, hits, numSamples, 512, bpm);
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return i;
    return a.size();
}

std::complex<double> dft (const std::vector<float>& x, double frequency)
{
    std::complex<double> sum, phasor (1.0, 0.0);
    const auto step = std::polar (1.0, -2.0 * 3.14159265358979323846 * frequency / rate);
    for (float v : x)
    {
        sum += (double) v * phasor;
        phasor *= step;
    }
    return sum;
}

} // namespace

TEST (EngineRumble, EchoArrivesOneTempoSyncedDelayLater)
{
    struct Case { double bpm; int choice; int samples; };
    const Case cases[] {
        { 120.0, 2, 6000 },     // 1/16 at 120 BPM
        { 120.0, 5, 24000 },    // 1/4
        { 120.0, 1, 3000 },     // 1/32
        { 30.0, 5, 72000 },     // below the 40 BPM floor: one beat at 40 BPM
        { 0.0, 3, 36000 },      // no tempo: 40 BPM
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, choice " << c.choice);
        // A quiet kick and no rumble drive keep the rumble chain linear, so the echoed render
        // is the plain one plus 0.8 x itself one delay later.
        auto s = rumbleProbe();
        s.body_level = 0.01f; s.sub_level = 0.01f; s.click_level = 0.0f;
        s.rmb_drive = 0.0f;
        s.rmb_delay = 0;
        const int length = c.samples + 12000;
        const auto plain = renderRumble (s, { { 0 } }, length, c.bpm);
        s.rmb_delay = c.choice;
        auto e = preparedEngine (rate);
        const auto echoed = render (*e, s, { { 0 } }, length, 512, c.bpm);
        EXPECT_EQ (e->rumbleView().delaySamples, c.samples);

        const float level = peakOf (plain.rumbleLeft);
        ASSERT_GT (level, 0.0f);
        const auto misfit = [&] (const std::vector<float>& a, const std::vector<float>& b, int lag)
        {
            float worst = 0.0f;
            for (int i = lag; i < length; ++i)
                worst = std::max (worst, std::abs (b[(size_t) i] - a[(size_t) i] - 0.8f * a[(size_t) (i - lag)]));
            return worst / level;
        };
        EXPECT_LT (misfit (plain.rumbleLeft, echoed.rumbleLeft, c.samples), 2.0e-3f);
        EXPECT_LT (misfit (plain.rumbleRight, echoed.rumbleRight, c.samples), 2.0e-3f);
        EXPECT_GT (misfit (plain.rumbleLeft, echoed.rumbleLeft, c.samples + 1), 5.0f * misfit (plain.rumbleLeft, echoed.rumbleLeft, c.samples));
        EXPECT_GT (misfit (plain.rumbleLeft, echoed.rumbleLeft, c.samples - 1), 5.0f * misfit (plain.rumbleLeft, echoed.rumbleLeft, c.samples));
        // Nothing changes before the echo returns.
        EXPECT_GE (firstDifference (plain.rumbleLeft, echoed.rumbleLeft), (size_t) c.samples);
    }
}

TEST (EngineRumble, DelayOffMeansNoEchoesAndNoFeedback)
{
    auto s = rumbleProbe();
    s.rmb_delay = 0;
    s.rmb_feedback = 0.0f;
    const auto plain = renderRumble (s, { { 0 } }, ms (1500));
    s.rmb_feedback = 0.9f;
    EXPECT_EQ (renderRumble (s, { { 0 } }, ms (1500)).rumbleLeft, plain.rumbleLeft);

    // With the delay on, feedback keeps the echoes going.
    s.rmb_delay = 2;
    s.rmb_decay = 0.0f;
    const auto fed = renderRumble (s, { { 0 } }, ms (1500));
    s.rmb_feedback = 0.0f;
    const auto single = renderRumble (s, { { 0 } }, ms (1500));
    EXPECT_GT (peakOf (fed.rumbleLeft, (size_t) ms (1000)), 2.0f * peakOf (single.rumbleLeft, (size_t) ms (1000)));
}

TEST (EngineRumble, DuckHoldsFor15msThenSwellsBackOverTheRelease)
{
    // Two kicks; the second lands while the first one's rumble rings. Everything before the
    // duck gain is identical, so the ratio to an unducked render is the duck gain itself.
    const int second = ms (500);
    const std::vector<Hit> hits { { 0 }, { second } };
    auto s = rumbleProbe();
    const auto open = renderRumble (s, hits, ms (700));
    s.rmb_duck = 0.85f;
    s.rmb_release = 20.0f;
    const auto ducked = renderRumble (s, hits, ms (700));

    const auto gainAt = [&] (int i) { return ducked.rumbleLeft[(size_t) i] / open.rumbleLeft[(size_t) i]; };
    ASSERT_GT (std::abs (open.rumbleLeft[(size_t) (second + ms (25))]), 1.0e-4f);
    for (int i = second; i < second + ms (15); i += 37)
        EXPECT_NEAR (gainAt (i), 0.15f, 1.0e-4f) << i;
    EXPECT_NEAR (gainAt (second + ms (25)), 0.575f, 0.002f);   // halfway: 1 - 0.85 x 0.5
    for (int i = second + ms (35) + 1; i < ms (700); i += 101)
        EXPECT_NEAR (gainAt (i), 1.0f, 1.0e-4f) << i;

    // Full depth silences the rumble completely for 15 ms after the kick.
    s.rmb_duck = 1.0f;
    const auto silenced = renderRumble (s, hits, ms (700));
    EXPECT_EQ (peakOf (silenced.rumbleLeft, (size_t) second, (size_t) (second + ms (15))), 0.0f);
    EXPECT_EQ (peakOf (silenced.rumbleRight, (size_t) second, (size_t) (second + ms (15))), 0.0f);
    EXPECT_GT (peakOf (silenced.rumbleLeft, (size_t) (second + ms (16)), (size_t) (second + ms (40))), 0.0f);
}

TEST (EngineRumble, ResonatorRingsOnTheKey)
{
    struct Case { int key, octave; double hz, highPassHz; };
    for (const auto& c : { Case { 9, 1, 55.0, 30.25 }, Case { 9, 0, 27.5, 24.0 }, Case { 0, 0, 16.35, 24.0 },
                           Case { 2, 2, 73.42, 40.38 } })
    {
        SCOPED_TRACE (c.hz);
        auto s = rumbleProbe();
        s.key = c.key;
        s.octave = c.octave;
        s.rmb_delay = 0;
        s.rmb_decay = 0.0f;
        s.rmb_drive = 0.0f;
        s.rmb_lp = 1000.0f;
        s.rmb_tune = false;
        const auto untuned = renderRumble (s, { { 0 } }, ms (2000));
        s.rmb_tune = true;
        auto e = preparedEngine (rate);
        const auto tuned = render (*e, s, { { 0 } }, ms (2000));
        EXPECT_NEAR (e->rumbleView().resonatorHz, c.hz, 0.01);   // A1 = 55 Hz
        EXPECT_NEAR (e->rumbleView().highPassHz, c.highPassHz, 0.01);

        if (c.hz < 20.0)
            continue;   // below 20 Hz the high-pass leaves too little to measure
        // The mid signal is linear in the resonator's input, so the spectral ratio of the
        // tuned-minus-untuned signal to the untuned one is the resonator's own response.
        std::vector<float> untunedMid (untuned.rumbleLeft.size()), added (untunedMid.size());
        for (size_t i = 0; i < untunedMid.size(); ++i)
        {
            untunedMid[i] = untuned.rumbleLeft[i] + untuned.rumbleRight[i];
            added[i] = tuned.rumbleLeft[i] + tuned.rumbleRight[i] - untunedMid[i];
        }
        const auto response = [&] (double f) { return std::abs (dft (added, f)) / std::abs (dft (untunedMid, f)); };
        double bestHz = 0.0, best = 0.0;
        const auto search = [&] (double from, double to, double step)
        {
            for (double f = from; f <= to; f += step)
                if (const double r = response (f); r > best)
                {
                    best = r;
                    bestHz = f;
                }
        };
        search (0.5 * c.hz, 2.0 * c.hz, 1.0);
        search (bestHz - 1.0, bestHz + 1.0, 0.1);
        EXPECT_NEAR (bestHz, c.hz, 0.02 * c.hz);
        EXPECT_NEAR (best, 1.5 / 0.218, 1.0);   // band-pass gain at the centre is 1 / k
    }
}

TEST (EngineRumble, SwitchingOffFreezesTheRumble)
{
    // A short kick, its rumble ringing: 0.3 s on, 0.5 s off, then on again. After the pause
    // the rumble carries on where it stopped.
    Settings shortKick = rumbleProbe();
    shortKick.hold = 0.0f; shortKick.decay = 40.0f; shortKick.sub_decay = 40.0f; shortKick.click_decay = 1.0f;
    auto paused = shortKick;
    paused.rmb_on = false;

    auto a = preparedEngine (rate);
    const auto before = render (*a, shortKick, { { 0 } }, ms (300), 480);
    const auto during = render (*a, paused, {}, ms (500), 480);
    EXPECT_EQ (peakOf (during.rumbleLeft), 0.0f);
    EXPECT_EQ (a->rumblePeak.load(), 0.0f);
    const auto after = render (*a, shortKick, {}, ms (500), 480);

    auto b = preparedEngine (rate);
    const auto reference = render (*b, shortKick, { { 0 } }, ms (800), 480);
    const float level = peakOf (reference.rumbleLeft, (size_t) ms (300), (size_t) ms (800));
    ASSERT_GT (level, 1.0e-3f);
    float worst = 0.0f;
    for (size_t i = 0; i < after.rumbleLeft.size(); ++i)
        worst = std::max (worst, std::abs (after.rumbleLeft[i] - reference.rumbleLeft[(size_t) ms (300) + i]));
    EXPECT_LT (worst, 1.0e-3f * level);
    EXPECT_EQ (firstDifference (before.rumbleLeft, reference.rumbleLeft), before.rumbleLeft.size());
}

// An engine prepared without its rumble (for renders that never play it) renders the kick as
// one with the rumble switched off, and no rumble, whatever the settings say.
TEST (EngineRumble, EnginePreparedWithoutTheRumblePlaysNone)
{
    Settings s;
    s.rmb_output = 1;
    const std::vector<Hit> hits { { 0 }, { ms (300) } };
    KickEngine without;
    without.prepare (rate, 512, false);
    const auto rendered = render (without, s, hits, ms (600));
    EXPECT_EQ (peakOf (rendered.rumbleLeft), 0.0f);
    EXPECT_EQ (peakOf (rendered.rumbleRight), 0.0f);

    auto off = s;
    off.rmb_on = false;
    EXPECT_EQ (rendered.left, renderRumble (off, hits, ms (600)).left);
}

TEST (EngineRumble, SeparateRoutingSendsTheRumbleToTheSecondBus)
{
    Settings s;
    s.clip = false;
    s.rmb_output = 1;
    const std::vector<Hit> hits { { 0 }, { ms (300) } };
    auto e = preparedEngine (rate);
    const auto separate = render (*e, s, hits, ms (600));

    // The main output carries only the kick.
    auto noRumble = s;
    noRumble.rmb_on = false;
    const auto kickOnly = renderRumble (noRumble, hits, ms (600));
    EXPECT_EQ (separate.left, kickOnly.left);
    EXPECT_EQ (peakOf (kickOnly.rumbleLeft), 0.0f);
    // The meter holds the last block's rumble peak (the bus is at 0 dB output gain).
    const size_t lastBlock = (size_t) (ms (600) - 1) / 512 * 512;
    EXPECT_FLOAT_EQ (e->rumblePeak.load(),
                     std::max (peakOf (separate.rumbleLeft, lastBlock), peakOf (separate.rumbleRight, lastBlock)));
    EXPECT_GT (e->rumblePeak.load(), 0.0f);

    // Mixed, the main output is kick plus rumble, and the second bus is cleared.
    auto mixed = s;
    mixed.rmb_output = 0;
    const auto together = renderRumble (mixed, hits, ms (600));
    EXPECT_EQ (peakOf (together.rumbleLeft), 0.0f);
    for (size_t i = 0; i < together.left.size(); i += 7)
    {
        ASSERT_NEAR (together.left[i], kickOnly.left[i] + separate.rumbleLeft[i], 1.0e-6f) << i;
        ASSERT_NEAR (together.right[i], kickOnly.right[i] + separate.rumbleRight[i], 1.0e-6f) << i;
    }

    // Without a second bus "Separate" mixes into the main output.
    auto f = preparedEngine (rate);
    EXPECT_EQ (render (*f, s, hits, ms (600), 512, 120.0, false).left, together.left);

    // The second bus follows the output gain.
    auto louder = s;
    louder.out_gain = 6.0f;
    const auto loud = renderRumble (louder, hits, ms (600));
    const float g = std::pow (10.0f, 6.0f / 20.0f);
    for (size_t i = 0; i < loud.rumbleLeft.size(); i += 13)
        ASSERT_NEAR (loud.rumbleLeft[i], g * separate.rumbleLeft[i], 1.0e-6f) << i;
}

TEST (EngineRumble, ReverbComputesExactlyWhatJuceReverbComputes)
{
    // Noise bursts and silence through both, in blocks of changing sizes (single samples, odd
    // sizes, either side of the reverb's 512-sample chunk), with the parameters moved mid-stream
    // so the smoothing runs, into and out of freeze, and reset: at rates whose lines wrap at
    // different points (at 1 kHz the all-passes are shorter than a vector), watching for quiet
    // or not (switched on and off mid-stream), on the baseline instruction set and the newest.
    struct Case
    {
        double rate;
        float quietLevel;
    };
    const Case cases[] { { 44100.0, 0.0f }, { 48000.0, 0.0f }, { 96000.0, 0.0f }, { 22050.0, 0.0f },
                         { 192000.0, 0.0f }, { 1000.0, 0.0f }, { 44100.0, 2.0e-5f }, { 48000.0, 1.0e-3f },
                         { 192000.0, 2.0e-5f }, { 1000.0, 2.0e-5f } };
    const int sizes[] { 64, 512, 1, 700, 333, 2048, 513, 7, 511 };
    for (const bool baseline : { true, false })
    {
        isa::forceBaseline (baseline);
        for (const auto& c : cases)
        {
            juce::Reverb reference;
            RumbleReverb reverb;
            juce::Reverb::Parameters p;
            p.roomSize = 0.7f;
            p.damping = 0.92f;
            p.wetLevel = 1.0f;
            p.dryLevel = 0.0f;
            p.width = 0.6f;
            const auto setBoth = [&] { reference.setParameters (p); reverb.setParameters (p); };
            setBoth();
            reference.setSampleRate (c.rate);
            reverb.setSampleRate (c.rate);

            juce::Random random (7);
            for (int round = 0; round < 40; ++round)
            {
                const int n = sizes[round % std::size (sizes)];
                std::vector<float> l ((size_t) n), r ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    const bool burst = round % 5 < 2;
                    l[(size_t) i] = burst ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                    r[(size_t) i] = burst ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                }
                auto l2 = l, r2 = r;
                reference.processStereo (l.data(), r.data(), n);
                reverb.processStereo (l2.data(), r2.data(), n, round % 4 == 3 ? 0.0f : c.quietLevel);
                ASSERT_EQ (l, l2) << c.rate << " Hz, quiet level " << c.quietLevel << ", baseline " << baseline << ", round " << round;
                ASSERT_EQ (r, r2) << c.rate << " Hz, quiet level " << c.quietLevel << ", baseline " << baseline << ", round " << round;

                if (round == 10 || round == 25)
                {
                    p.roomSize = round == 10 ? 0.98f : 0.35f;
                    p.dryLevel = round == 10 ? 0.3f : 0.0f;
                    p.width = round == 10 ? 1.0f : 0.2f;
                    setBoth();
                }
                if (round == 14 || round == 20)
                {
                    p.freezeMode = round == 14 ? 1.0f : 0.0f;
                    p.damping = round == 14 ? 0.92f : 0.5f;
                    setBoth();
                }
                if (round == 30)
                {
                    reference.reset();
                    reverb.reset();
                }
            }
        }
    }
    isa::forceBaseline (false);
}

TEST (EngineRumble, ReverbIsQuietOnceItHasWatchedItsLinesFallQuiet)
{
    // Quiet means every value in every line, and every comb's damping state, has been read below
    // the quiet level since: at least one pass over the longest comb of watching.
    constexpr double rate = 48000.0;
    constexpr float quietLevel = 2.0e-5f;
    const int longestComb = (int) (rate * (1617 + 23) / 44100);   // the right channel's, in samples
    RumbleReverb reverb;
    reverb.setSampleRate (rate);
    EXPECT_TRUE (reverb.isQuiet());   // cleared

    std::vector<float> l (512), r (512);
    const auto play = [&] (float level, float watching)
    {
        std::fill (l.begin(), l.end(), level);
        std::fill (r.begin(), r.end(), -0.5f * level);
        reverb.processStereo (l.data(), r.data(), (int) l.size(), watching);
    };
    const auto watchSilence = [&] (int samples)
    {
        for (int done = 0; done < samples; done += (int) l.size())
            play (0.0f, quietLevel);
    };
    play (0.0f, 0.0f);
    EXPECT_FALSE (reverb.isQuiet()) << "not watched";
    watchSilence (longestComb - (int) l.size());
    EXPECT_FALSE (reverb.isQuiet()) << "watched less than the longest comb";
    watchSilence ((int) l.size());
    EXPECT_TRUE (reverb.isQuiet()) << "watched the longest comb";

    // Sound in (unwatched, as the rumble plays while its voices sound), then silence watched.
    play (0.5f, 0.0f);
    int watched = 0;
    while (! reverb.isQuiet() && watched < (int) (30.0 * rate))
    {
        play (0.0f, quietLevel);
        watched += (int) l.size();
    }
    EXPECT_TRUE (reverb.isQuiet());
    EXPECT_GT (watched, longestComb);
    play (0.0f, 0.0f);
    EXPECT_FALSE (reverb.isQuiet()) << "not watched";

    play (1.0f, 0.0f);
    reverb.reset();
    EXPECT_TRUE (reverb.isQuiet());
}
