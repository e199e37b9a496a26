// Offline hit and loop renders: lengths, the latency skip and fade of a hit, which bus each
// loop part comes from, and that renders repeat exactly.

#include "engine/KickEngine.h"
#include "render/OfflineRender.h"
#include "support/BufferChecks.h"
#include "support/PresetSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tw::render
{
namespace
{

Pattern fourToTheFloor()
{
    Pattern p;
    for (int i = 0; i < 16; i += 4)
        p.steps[(size_t) i] = stepOn;
    return p;
}

using test::identical;
using test::peak;

// The engine's own output for one kick, 4 s long and without any skip or fade: what a hit
// render must be cut from.
juce::AudioBuffer<float> rawHit (Settings s, int& latency)
{
    s.rmb_on = false;
    const juce::ScopedNoDenormals noDenormals;   // as every render runs
    KickEngine engine;
    engine.prepare (48000.0, 512);
    latency = (int) std::nearbyint (engine.latencyInSamples());
    juce::AudioBuffer<float> out (2, 192000);
    const KickEngine::Trigger t { 0, 1.0f, -1 };
    for (int o = 0; o < 192000; o += 512)
    {
        float* const ptrs[2] { out.getWritePointer (0, o), out.getWritePointer (1, o) };
        engine.process (s, 128.0, &t, o == 0 ? 1 : 0, ptrs, nullptr, 512);
    }
    return out;
}

void expectHitCutFromTheFullRender (const Settings& s, const juce::String& name);

TEST (OfflineRender, HitIsTheKickFromItsFirstSampleWithTailAndLinearFade)
{
    Settings s;
    s.rmb_on = true;   // a hit never carries the rumble
    expectHitCutFromTheFullRender (s, "default");
    EXPECT_GE (renderHit (s, nullptr).getNumSamples(), 20000);   // long enough for the whole fade to show
}

TEST (OfflineRender, EveryFactoryHitIsCutFromTheFullRender)
{
    // A hit stops rendering once its tail has died away; what it returns must be what cutting
    // the full 4 s would give, sample for sample and in length.
    for (const auto& preset : factoryPresets())
        expectHitCutFromTheFullRender (test::settingsOf (preset), preset.name);
    auto s = test::settingsOf (factoryPresets().front());
    s.low_cut = 10.0f;   // the slowest ring-down the chain has
    s.eq_low = 12.0f;
    expectHitCutFromTheFullRender (s, "low cut at 10 Hz, low shelf up");
}

void expectHitCutFromTheFullRender (const Settings& s, const juce::String& name)
{
    SCOPED_TRACE (name);
    int latency = 0;
    const auto raw = rawHit (s, latency);
    const auto hit = renderHit (s, nullptr);

    ASSERT_EQ (hit.getNumChannels(), 2);
    ASSERT_GT (latency, 0);

    int last = 0;
    for (int i = 0; i < raw.getNumSamples(); ++i)
        if (std::abs (raw.getSample (0, i)) > 0.0005f)
            last = i;
    const int n = hit.getNumSamples();
    ASSERT_GE (n, 480);
    EXPECT_EQ (n, last - latency + 960);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Untouched up to and including the sample 480 from the end...
        for (int i = 0; i <= n - 480; ++i)
            ASSERT_EQ (hit.getSample (ch, i), raw.getSample (ch, latency + i)) << "channel " << ch << " sample " << i;
        // ...then a linear fade whose last step is 1/480.
        EXPECT_FLOAT_EQ (hit.getSample (ch, n - 1), raw.getSample (ch, latency + n - 1) / 480.0f);
        EXPECT_FLOAT_EQ (hit.getSample (ch, n - 240), raw.getSample (ch, latency + n - 240) * 0.5f);
    }
}

TEST (OfflineRender, SilentHitIsShortAndNeverEmpty)
{
    Settings s;
    s.out_gain = -24.0f;
    s.body_level = s.sub_level = s.click_level = 0.0f;
    const auto hit = renderHit (s, nullptr);
    EXPECT_GE (hit.getNumSamples(), 1);
    EXPECT_LE (hit.getNumSamples(), 960);
}

TEST (OfflineRender, LoopIsSixteenBeatsLong)
{
    const struct { double bpm; int samples; } cases[] = { { 128.0, 360000 }, { 120.0, 384000 }, { 126.5, 364269 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (loopLengthSamples (c.bpm), c.samples) << c.bpm;
        const auto loop = renderLoop (Settings(), fourToTheFloor(), nullptr, c.bpm, Part::KickOnly);
        EXPECT_EQ (loop.getNumChannels(), 2);
        EXPECT_EQ (loop.getNumSamples(), c.samples) << c.bpm;
    }
}

TEST (OfflineRender, UnusableTempoRendersNothing)
{
    for (double bpm : { 0.0, -120.0, std::nan (""), HUGE_VAL, 1.0e-9 })
        EXPECT_EQ (renderLoop (Settings(), fourToTheFloor(), nullptr, bpm, Part::KickAndRumble).getNumSamples(), 0) << bpm;
}

TEST (OfflineRender, KickOnlyIgnoresTheRumbleSwitch)
{
    Settings on, off;
    on.rmb_on = true;
    off.rmb_on = false;
    const auto a = renderLoop (on, fourToTheFloor(), nullptr, 128.0, Part::KickOnly);
    const auto b = renderLoop (off, fourToTheFloor(), nullptr, 128.0, Part::KickOnly);
    EXPECT_TRUE (identical (a, b));
    EXPECT_GT (peak (a), 0.1f);

    // With the rumble on, the full mix is a different signal.
    EXPECT_FALSE (identical (a, renderLoop (on, fourToTheFloor(), nullptr, 128.0, Part::KickAndRumble)));
}

TEST (OfflineRender, KickAndRumbleMixesIntoTheMainOutputEvenWhenSetToSeparate)
{
    Settings mainOut, separate;
    separate.rmb_output = 1;
    EXPECT_TRUE (identical (renderLoop (mainOut, fourToTheFloor(), nullptr, 128.0, Part::KickAndRumble),
                            renderLoop (separate, fourToTheFloor(), nullptr, 128.0, Part::KickAndRumble)));
}

TEST (OfflineRender, RumbleOnlyComesFromTheRumbleBusAlone)
{
    Settings s;
    s.rmb_on = false;   // switched on for the render
    const auto rumble = renderLoop (s, fourToTheFloor(), nullptr, 128.0, Part::RumbleOnly);
    EXPECT_GT (peak (rumble), 0.01f);

    // With no rumble at all, what is left must be silence: no kick leaks into the rumble part.
    s.rmb_level = 0.0f;
    const auto none = renderLoop (s, fourToTheFloor(), nullptr, 128.0, Part::RumbleOnly);
    EXPECT_LT (peak (none), 1.0e-6f);
    EXPECT_GT (peak (renderLoop (s, fourToTheFloor(), nullptr, 128.0, Part::KickOnly)), 0.1f);
}

TEST (OfflineRender, LoopBeginsWithAKickAtEveryBeatAfterThePreRoll)
{
    // Kicks fall on beats 0, 1, 2, ... of the returned audio: the onset of each shows as a jump
    // in level within the first millisecond after the beat, against the millisecond before it.
    Settings s;
    s.rmb_on = false;
    const auto loop = renderLoop (s, fourToTheFloor(), nullptr, 120.0, Part::KickOnly);
    for (int beat = 1; beat < 16; ++beat)
    {
        const int at = beat * 24000;
        EXPECT_GT (peak (loop, at, 48), 4.0f * peak (loop, at - 48, 48)) << "beat " << beat;
    }
    EXPECT_GT (peak (loop, 0, 48), 0.05f);
}

// At 128 BPM a beat is 22500 samples: every kick of the loop starts exactly there, so that each
// pass of an exported loop is the same to the sample. The loop matches the hit best there, not
// a sample before or after (the previous kick's tail keeps the match from being exact).
TEST (OfflineRender, LoopKicksLandOnTheSampleTheyAreDueAt)
{
    Settings s;
    s.rmb_on = false;
    Pattern p;
    for (int i = 0; i < 16; i += 4)
        p.steps[(size_t) i] = stepAccent;
    const auto loop = renderLoop (s, p, nullptr, 128.0, Part::KickOnly);
    const auto hit = renderHit (s, nullptr);

    const auto mismatch = [&] (int at)
    {
        float worst = 0.0f;
        for (int i = 0; i < 2000; ++i)
            worst = std::max (worst, std::abs (loop.getSample (0, at + i) - hit.getSample (0, i)));
        return worst;
    };
    for (int beat = 1; beat < 16; ++beat)
    {
        const int due = beat * 22500;
        EXPECT_LT (mismatch (due), std::min (mismatch (due - 1), mismatch (due + 1))) << "beat " << beat;
    }
}

TEST (OfflineRender, RendersRepeatExactlyWithHumanise)
{
    Settings s;
    auto p = fourToTheFloor();
    p.steps[14] = stepRollX3;
    p.swing = 0.3f;
    p.humanize = 1.0f;

    const auto a = renderLoop (s, p, nullptr, 128.0, Part::KickAndRumble);
    const auto b = renderLoop (s, p, nullptr, 128.0, Part::KickAndRumble);
    EXPECT_TRUE (identical (a, b));
    EXPECT_TRUE (identical (renderHit (s, nullptr), renderHit (s, nullptr)));

    // Humanise did move things: the same pattern without it renders differently.
    p.humanize = 0.0f;
    EXPECT_FALSE (identical (a, renderLoop (s, p, nullptr, 128.0, Part::KickAndRumble)));
}

TEST (OfflineRender, SampleLayerIsPlayed)
{
    auto layer = std::make_shared<SampleData>();
    layer->buffer.setSize (1, 4800);
    for (int i = 0; i < 4800; ++i)
        layer->buffer.setSample (0, i, std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0) > 0 ? 0.9f : -0.9f);
    layer->sampleRate = 48000.0;

    Settings s;
    s.body_level = s.sub_level = s.click_level = 0.0f;
    s.smp_level = 1.0f;
    EXPECT_LT (peak (renderHit (s, nullptr)), 1.0e-4f);
    EXPECT_GT (peak (renderHit (s, layer)), 0.05f);
}

// Mean square of the difference of two equally long stretches of a stereo buffer, in dB.
double differenceDb (const juce::AudioBuffer<float>& b, int from, int to, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double d = (double) b.getSample (ch, from + i) - b.getSample (ch, to + i);
            sum += d * d;
        }
    return 10.0 * std::log10 (sum / (2.0 * length) + 1.0e-30);
}

TEST (OfflineRender, RumbleLoopsJoinSeamlessly)
{
    // Looped, a loop's first bar follows its last: it should sound as the bar after the last
    // would in a render that went on. Kicks differ a little from bar to bar (each click's noise
    // is seeded by where it falls in its block), so the bars inside the loop set the yardstick:
    // the seam may differ by no more than neighbouring bars do, within 3 dB, as both measures
    // scatter by that much. Since every kick lands on its sample, neighbouring bars can be
    // alike to -125 dB, so a seam below -66 dB passes whatever they do. Too short a pre-roll
    // leaves the first bar without the tail of the bars before it: with one bar, the longest
    // tails give seams of -51 to -64 dB, 14 to 22 dB more than neighbouring bars differ.
    constexpr double bpm = 128.0;
    const int bar = 4 * 22500;
    const int length = loopLengthSamples (bpm);
    for (const auto& preset : factoryPresets())
    {
        const auto s = test::settingsOf (preset);
        const int start = (int) std::round (loopPreRollBeats (s, bpm, Part::RumbleOnly) * 22500.0);
        // The loop and the bar that would follow it, in one render.
        const auto run = renderPatternSpan (s, fourToTheFloor(), nullptr, bpm, Part::RumbleOnly, 0, start + length + bar);
        const double seam = differenceDb (run, start, start + length, bar);
        const double inner = std::max (differenceDb (run, start + bar, start + 2 * bar, bar),
                                       differenceDb (run, start + 2 * bar, start + 3 * bar, bar));
        EXPECT_LT (seam, std::max (inner + 3.0, -66.0)) << preset.name;
    }
}

TEST (OfflineRender, LoopsPreRollAsManyBarsAsTheRumbleTailNeeds)
{
    const auto preRollOf = [] (const char* name, Part part = Part::KickAndRumble)
    {
        const auto& all = factoryPresets();
        const auto& preset = *std::find_if (all.begin(), all.end(), [name] (const auto& p) { return p.name == name; });
        return loopPreRollBeats (test::settingsOf (preset), 128.0, part);
    };

    // Short tails keep the one bar, and with it exactly the loop that one bar gives.
    for (const char* name : { "Init Kick", "Warehouse Thump", "Hard Techno Punch", "Micro House" })
        EXPECT_EQ (preRollOf (name), 4.0) << name;
    Settings s;
    EXPECT_TRUE (identical (renderLoop (s, fourToTheFloor(), nullptr, 128.0, Part::KickAndRumble),
                            renderPatternSpan (s, fourToTheFloor(), nullptr, 128.0, Part::KickAndRumble, 90000,
                                               loopLengthSamples (128.0))));

    // Long ones get whole bars more; without the rumble there is no tail to wait for.
    for (const char* name : { "Dub Pulse", "Spiral Rumble", "Afterhours", "Deep Trance State", "Fog Machine",
                              "Underwater", "Dark Room" })
    {
        EXPECT_GE (preRollOf (name), 8.0) << name;
        EXPECT_EQ (std::fmod (preRollOf (name), 4.0), 0.0) << name;
        EXPECT_EQ (preRollOf (name, Part::KickOnly), 4.0) << name;
    }

    // However long the tail, the pre-roll stays bounded.
    s.rmb_decay = 1.0f;
    s.rmb_delay = 5;
    s.rmb_feedback = 1.0f;
    EXPECT_EQ (loopPreRollBeats (s, 40.0, Part::RumbleOnly), 32.0);
}

int subnormalCount (const juce::AudioBuffer<float>& b)
{
    int count = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            count += std::fpclassify (b.getSample (ch, i)) == FP_SUBNORMAL ? 1 : 0;
    return count;
}

TEST (OfflineRender, RendersHoldNoSubnormalNumbers)
{
    // A decaying tail rendered without flushing runs into subnormal numbers, which cost far more
    // than the rest; every render flushes them. One kick every eight beats at 60 BPM leaves
    // seven seconds of tail in which they would otherwise appear.
    Pattern sparse;
    sparse.steps[0] = stepOn;
    sparse.rate = 1;   // 1/8: sixteen steps are eight beats
    for (const auto& preset : factoryPresets())
    {
        const auto s = test::settingsOf (preset);
        EXPECT_EQ (subnormalCount (renderHit (s, nullptr)), 0) << preset.name;
        if (preset.name != "Init Kick" && preset.name != "Dub Pulse" && preset.name != "Bitcrushed Boom")
            continue;
        for (const auto part : { Part::KickAndRumble, Part::KickOnly, Part::RumbleOnly })
            EXPECT_EQ (subnormalCount (renderLoop (s, sparse, nullptr, 60.0, part)), 0) << preset.name << " part " << (int) part;
    }
}

} // namespace
} // namespace tw::render
