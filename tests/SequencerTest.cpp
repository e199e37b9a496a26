#include "plugin/PatternReader.h"
#include "plugin/Sequencer.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using tw::KickEngine;
using tw::Pattern;
using tw::patternFromState;
using tw::Sequencer;

constexpr double rate48k = 48000.0;
constexpr juce::uint32 seed = 625341585u;

Pattern patternOf (const char* text)
{
    Pattern p;
    for (size_t i = 0; i < 16; ++i)
        p.steps[i] = tw::stepCodeForChar ((juce::juce_wchar) text[i]);
    return p;
}

struct Block
{
    std::vector<KickEngine::Trigger> triggers;
    int step = 0;
};

Block collect (const Pattern& p, double ppq, double bpm, int numSamples, juce::uint32 s = seed)
{
    Block b;
    b.step = Sequencer::collect (p, ppq, bpm, rate48k, numSamples, b.triggers, s);
    return b;
}

// A hit seen by a whole-timeline pass: absolute sample position and velocity.
struct Hit
{
    double position;
    float velocity;
};

// Runs contiguous blocks of blockSize samples over numSamples, as the processor's pattern
// player does, and returns every emitted hit on the absolute sample timeline.
std::vector<Hit> runTimeline (const Pattern& p, double bpm, int blockSize, int numSamples, juce::uint32 s = seed)
{
    std::vector<Hit> hits;
    std::vector<KickEngine::Trigger> triggers;
    double ppq = 0.0;
    int done = 0;
    while (done < numSamples)
    {
        const int n = std::min (blockSize, numSamples - done);
        triggers.clear();
        Sequencer::collect (p, ppq, bpm, rate48k, n, triggers, s);
        std::stable_sort (triggers.begin(), triggers.end(),
                          [] (auto& a, auto& b) { return a.offset < b.offset; });
        for (auto& t : triggers)
            hits.push_back ({ (double) (done + t.offset), t.velocity });
        ppq += Sequencer::blockBeats (bpm, rate48k, n);
        done += n;
    }
    return hits;
}

TEST (Sequencer, BlockAtBeatZeroPlaysStepZeroOnly)
{
    const auto p = patternOf ("xxxxxxxxxxxxxxxx");

    const auto b0 = collect (p, 0.0, 120.0, 480);
    ASSERT_EQ (b0.triggers.size(), 1u);
    EXPECT_EQ (b0.triggers[0].offset, 0);
    EXPECT_FLOAT_EQ (b0.triggers[0].velocity, 0.82f);
    EXPECT_EQ (b0.triggers[0].note, -1);
    EXPECT_EQ (b0.step, 0);

    const auto b1 = collect (p, 0.25, 120.0, 480);
    ASSERT_EQ (b1.triggers.size(), 1u);
    EXPECT_EQ (b1.triggers[0].offset, 0);
    EXPECT_EQ (b1.step, 1);
}

// One window over a whole bar shows where every hit lands: at 120 BPM and 48 kHz a beat is
// 24000 samples.
TEST (Sequencer, SwingRollsAndVelocities)
{
    struct Case
    {
        const char* name;
        const char* text;
        float swing;
        std::vector<int> offsets;
        std::vector<float> velocities;
    };
    const Case cases[] = {
        { "swing delays odd steps", "xxx.............", 0.6f, { 0, 7800, 12000 }, { 0.82f, 0.82f, 0.82f } },
        { "roll x3", "t...............", 0.0f, { 0, 2000, 4000 }, { 0.72f, 0.612f, 0.612f } },
        { "roll x2 on a swung step", ".r..............", 0.5f, { 7500, 10500 }, { 0.72f, 0.612f } },
        { "accent and ghost", "X.g.............", 0.0f, { 0, 12000 }, { 1.0f, 0.45f } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = patternOf (c.text);
        p.swing = c.swing;
        const auto b = collect (p, 0.0, 120.0, 24000);
        ASSERT_EQ (b.triggers.size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i)
        {
            EXPECT_EQ (b.triggers[i].offset, c.offsets[i]);
            EXPECT_FLOAT_EQ (b.triggers[i].velocity, c.velocities[i]);
        }
    }
}

TEST (Sequencer, StepRatesSetTheGrid)
{
    const std::pair<int, int> rates[] = { { 0, 6000 }, { 1, 12000 }, { 2, 8000 }, { 3, 4000 } };
    for (auto [rate, spacing] : rates)
    {
        auto p = patternOf ("xxxxxxxxxxxxxxxx");
        p.rate = rate;
        const auto b = collect (p, 0.0, 120.0, 24000);
        ASSERT_GE (b.triggers.size(), 2u);
        EXPECT_EQ (b.triggers[1].offset - b.triggers[0].offset, spacing) << "rate " << rate;
    }
}

TEST (Sequencer, ShortPatternDriftsAgainstTheBar)
{
    auto p = patternOf ("xXg.............");
    p.length = 3;

    const auto b = collect (p, 0.0, 120.0, 48000);   // two beats, eight steps
    ASSERT_EQ (b.triggers.size(), 8u);
    const float expected[] = { 0.82f, 1.0f, 0.45f, 0.82f, 1.0f, 0.45f, 0.82f, 1.0f };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (b.triggers[i].velocity, expected[i]);

    EXPECT_EQ (collect (p, 4.0, 120.0, 480).step, 16 % 3);
}

TEST (Sequencer, WindowEdges)
{
    const auto p = patternOf ("xxxxxxxxxxxxxxxx");

    // A hit exactly at the window end belongs to the next block.
    const auto before = collect (p, 0.0, 120.0, 6000);
    ASSERT_EQ (before.triggers.size(), 1u);
    EXPECT_EQ (before.triggers[0].offset, 0);

    // Pre-roll: the step is -1, and beat 0 still plays where it falls in the window.
    const auto preRoll = collect (p, -0.01, 120.0, 480);
    EXPECT_EQ (preRoll.step, -1);
    ASSERT_EQ (preRoll.triggers.size(), 1u);
    EXPECT_EQ (preRoll.triggers[0].offset, 240);
    EXPECT_EQ (collect (p, -0.5, 120.0, 480).step, -1);

    // An empty window appends nothing but still reports the step.
    const auto empty = collect (p, 0.25, 120.0, 0);
    EXPECT_TRUE (empty.triggers.empty());
    EXPECT_EQ (empty.step, 1);
}

TEST (Sequencer, AppendsWithoutClearing)
{
    std::vector<KickEngine::Trigger> out { { 7, 0.5f, 40 } };
    Sequencer::collect (patternOf ("x..............."), 0.0, 120.0, rate48k, 480, out, seed);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].offset, 7);
    EXPECT_EQ (out[1].offset, 0);
}

TEST (Sequencer, TemposBelowTwentyCountAsTwenty)
{
    const auto p = patternOf ("xxxxxxxxxxxxxxxx");
    // At 20 BPM a beat is 144000 samples, a 1/16 step 36000.
    const auto slow = collect (p, 0.0, 5.0, 48000);
    ASSERT_EQ (slow.triggers.size(), 2u);
    EXPECT_EQ (slow.triggers[1].offset, 36000);
}

// A hit plays at the sample its exact time falls in, counted from the timeline's start: a hit due
// exactly on a sample lands on it, however the position in beats was rounded, whether the blocks'
// positions are counted from the start (offline renders) or added up block by block (a host, the
// internal player); the others are truncated, as always.
TEST (Sequencer, HitsLandOnTheSampleTheyAreDueAt)
{
    struct Case
    {
        int bpm;
        int rate;           // steps per beat: 4 (1/16), 2 (1/8), 3 (1/8T), 6 (1/16T)
        const char* text;
    };
    const Case cases[] = {
        { 128, 0, "xxxxxxxxxxxxxxxx" },   // 5625 samples a step: every step on a whole sample
        { 120, 0, "t.r.x.t.r.x.t.r." },   // roll hits 2000 and 3000 samples apart
        { 128, 3, "xtxrxtxrxtxrxtxr" },   // 1/16T at 128 BPM: 3750 samples a step, rolls 1250
        { 137, 0, "x.x.t.x.xxr.x..t" },   // nothing on a whole sample: truncation as always
        { 133, 2, "xrtxrtxrtxrtxrtx" },
        { 90, 1, "x.t.r.x.t.r.x.t." },
    };
    constexpr int stepsPerBeat[] { 4, 2, 3, 6 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, rate " << c.rate);
        auto p = patternOf (c.text);
        p.rate = c.rate;
        const int q = stepsPerBeat[c.rate];

        // The exact sample of hit j of k in step i: floor ((i + j / k) / q beats x 2880000 / bpm).
        const juce::int64 total = 48000 * 20;
        std::vector<double> expected;
        for (juce::int64 i = 0;; ++i)
        {
            const int code = p.steps[(size_t) (i % 16)];
            const juce::int64 k = code == tw::stepRollX2 ? 2 : code == tw::stepRollX3 ? 3 : 1;
            if ((i * 2880000) / (q * c.bpm) >= total)
                break;
            for (juce::int64 j = 0; code != 0 && j < k; ++j)
                if (const auto at = ((i * k + j) * 2880000) / (q * k * c.bpm); at < total)
                    expected.push_back ((double) at);
        }

        for (int blockSize : { 512, 333, 4096 })
        {
            SCOPED_TRACE (blockSize);
            for (bool countedFromStart : { true, false })
            {
                std::vector<double> hits;
                std::vector<KickEngine::Trigger> triggers;
                double ppq = 0.0;
                for (int done = 0; done < total; done += blockSize)
                {
                    const int n = (int) std::min<juce::int64> (blockSize, total - done);
                    if (countedFromStart)
                        ppq = Sequencer::blockBeats (c.bpm, rate48k, done);
                    triggers.clear();
                    Sequencer::collect (p, ppq, c.bpm, rate48k, n, triggers, seed);
                    std::stable_sort (triggers.begin(), triggers.end(),
                                      [] (auto& a, auto& b) { return a.offset < b.offset; });
                    for (auto& t : triggers)
                        hits.push_back ((double) (done + t.offset));
                    ppq += Sequencer::blockBeats (c.bpm, rate48k, n);
                }

                ASSERT_EQ (hits.size(), expected.size()) << (countedFromStart ? "counted" : "added up");
                int misplaced = 0;
                for (size_t h = 0; h < hits.size(); ++h)
                    misplaced += hits[h] != expected[h] ? 1 : 0;
                EXPECT_EQ (misplaced, 0) << (countedFromStart ? "counted" : "added up") << ", of " << hits.size();
            }
        }
    }
}

TEST (Sequencer, HumaniseZeroIgnoresTheSeed)
{
    auto p = patternOf ("X...x...X...x.rt");
    p.swing = 0.3f;
    const auto a = runTimeline (p, 128.0, 512, 48000 * 8, 1u);
    const auto b = runTimeline (p, 128.0, 512, 48000 * 8, 987654321u);
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].position, b[i].position);
        EXPECT_EQ (a[i].velocity, b[i].velocity);
    }
}

TEST (Sequencer, HumaniseStaysWithinFourMillisecondsAndFifteenPercent)
{
    auto p = patternOf ("X.x.g.x.xrx.t.g.");
    const auto exact = runTimeline (p, 128.0, 48000 * 16, 48000 * 16);
    p.humanize = 1.0f;
    const auto loose = runTimeline (p, 128.0, 48000 * 16, 48000 * 16);

    ASSERT_EQ (exact.size(), loose.size());
    double largestShift = 0.0, largestChange = 0.0;
    bool anyMoved = false;
    for (size_t i = 0; i < exact.size(); ++i)
    {
        const double shift = std::abs (loose[i].position - exact[i].position);
        largestShift = std::max (largestShift, shift);
        anyMoved = anyMoved || shift > 1.0;
        EXPECT_GE (loose[i].velocity, 0.05f);
        EXPECT_LE (loose[i].velocity, 1.0f);
        if (exact[i].velocity < 1.0f)
            largestChange = std::max (largestChange, std::abs (loose[i].velocity / exact[i].velocity - 1.0));
    }
    EXPECT_TRUE (anyMoved);
    EXPECT_LE (largestShift, 0.004 * rate48k + 1.0);
    EXPECT_LE (largestChange, 0.15 + 1e-6);
    EXPECT_GT (largestChange, 0.05);
}

// The hit a block boundary falls near must come out once, whichever block it lands in: the
// same timeline cut into different block sizes yields the same hits.
TEST (Sequencer, HumanisedHitsComeOutOnceAtEveryBlockSize)
{
    auto p = patternOf ("X.x.g.xrx.t.xx.t");
    p.swing = 0.6f;
    p.rate = 3;          // 1/16T: steps of 1/6 beat, hits close together
    p.humanize = 1.0f;

    const int total = 48000 * 12;
    const auto reference = runTimeline (p, 137.0, total, total);
    ASSERT_GT (reference.size(), 100u);

    for (int blockSize : { 1, 7, 64, 333, 480, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        const auto hits = runTimeline (p, 137.0, blockSize, total);
        ASSERT_EQ (hits.size(), reference.size());
        for (size_t i = 0; i < hits.size(); ++i)
        {
            EXPECT_NEAR (hits[i].position, reference[i].position, 1.0);
            EXPECT_EQ (hits[i].velocity, reference[i].velocity);
        }
    }
}

TEST (Sequencer, HumaniseRepeatsForASeedAndVariesAcrossSeeds)
{
    // One bar with its first and last steps empty, so no hit can be nudged off either end.
    auto p = patternOf (".xxxxxxxxxxxxxx.");
    p.humanize = 0.7f;
    const auto a = runTimeline (p, 120.0, 256, 96000, 11u);
    const auto b = runTimeline (p, 120.0, 256, 96000, 11u);
    const auto c = runTimeline (p, 120.0, 256, 96000, 12u);
    ASSERT_EQ (a.size(), 14u);
    ASSERT_EQ (b.size(), 14u);
    ASSERT_EQ (c.size(), 14u);
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].position, b[i].position);
        EXPECT_EQ (a[i].velocity, b[i].velocity);
        differing += a[i].velocity != c[i].velocity ? 1 : 0;
    }
    EXPECT_GT (differing, (int) a.size() / 2);
}

TEST (Pattern, FromStateReadsAndConvertsTheParameters)
{
    tw::test::ParameterHost host;
    const auto defaults = patternFromState (host.apvts);
    EXPECT_EQ (defaults.steps[0], 1);
    EXPECT_EQ (defaults.steps[1], 0);
    EXPECT_EQ (defaults.steps[4], 1);
    EXPECT_EQ (defaults.length, 16);
    EXPECT_EQ (defaults.rate, 0);
    EXPECT_EQ (defaults.swing, 0.0f);
    EXPECT_EQ (defaults.humanize, 0.0f);

    host.setPlain ("step16", 5.0f);
    host.setPlain ("step2", 3.0f);
    host.setPlain ("seq_len", 7.0f);
    host.setPlain ("seq_rate", 2.0f);
    host.setPlain ("seq_swing", 0.6f);
    host.setPlain ("seq_human", 0.25f);
    const auto p = patternFromState (host.apvts);
    EXPECT_EQ (p.steps[15], 5);
    EXPECT_EQ (p.steps[1], 3);
    EXPECT_EQ (p.length, 7);
    EXPECT_EQ (p.rate, 2);
    EXPECT_NEAR (p.swing, 0.6f, 1e-6f);
    EXPECT_NEAR (p.humanize, 0.25f, 1e-6f);
}

TEST (PatternPresets, ElevenInMenuOrder)
{
    const auto& presets = tw::patternPresets();
    ASSERT_EQ (presets.size(), 11u);
    EXPECT_EQ (presets.front().name, "Four to the floor");
    EXPECT_EQ (presets[4].name, "Hard techno roll");
    EXPECT_EQ (presets.back().name, "Clear");
    for (auto& p : presets)
        EXPECT_EQ (p.text.length(), 16) << p.name;
}

TEST (PatternPresets, ChangesSetEveryStepAndTheLengthOnly)
{
    const auto changes = tw::changesForPatternText ("X...x...X...x.rt");
    ASSERT_EQ (changes.size(), 17u);
    const int codes[] = { 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 5 };
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (changes[(size_t) i].first, "step" + juce::String (i + 1));
        EXPECT_EQ (changes[(size_t) i].second, (float) codes[i]);
    }
    EXPECT_EQ (changes[16].first, "seq_len");
    EXPECT_EQ (changes[16].second, 16.0f);

    // Unknown characters and a short text are Off.
    const auto odd = tw::changesForPatternText ("x?g");
    EXPECT_EQ (odd[1].second, 0.0f);
    EXPECT_EQ (odd[2].second, 3.0f);
    EXPECT_EQ (odd[15].second, 0.0f);
}

} // namespace
