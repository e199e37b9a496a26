// A live voice renders its samples in chunks, pass by pass: its clock, the body's frequency and
// phase, the lane maths, the envelopes, then the output sample by sample. One sample to a block
// makes every pass run over that one sample, as a per-sample loop does; blocks of other sizes
// must give the same bits wherever the chunks' edges fall against the voice's own: its end, a
// steal fade's end, the pitch drop's and the glide's windows, the envelope's stages, level ramps.

#include "engine/KickVoices.h"
#include "engine/LevelRamps.h"
#include "engine/VoiceChunk.h"
#include "support/PresetSettings.h"
#include "support/ScriptedRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

using namespace tw;
using namespace tw::test;

namespace
{

struct Case
{
    const char* name;
    std::vector<SettingsFrom> script;   // changes at multiples of every block size below (6208)
    std::vector<Hit> hits;
    bool withLayer = false;
};

Settings shaped (int wave, int click)
{
    auto s = cleanSettings();
    s.body_wave = wave;
    s.click_type = click;
    s.pitch_time = 13.37f;   // the pitch window ends 3208.8 samples in
    s.attack = 1.3f;
    s.hold = 7.7f;
    s.decay = 231.0f;
    s.sub_fade = 9.1f;
    s.sub_decay = 187.0f;    // the voice ends 11568 samples in
    s.smp_decay = 97.0f;
    s.smp_level = 0.6f;
    s.vel_sens = 0.7f;
    return s;
}

std::vector<Case> cases()
{
    auto gliding = shaped (1, 3);
    gliding.glide = 41.0f;
    auto quieter = shaped (3, 5);
    quieter.body_level *= 0.5f;
    quieter.sub_level *= 0.25f;
    quieter.click_level = 0.0f;
    // Kicks inside chunks; the later ones steal (a 192-sample fade) and glide.
    const std::vector<Hit> overlapping { { 0, 1.0f }, { 3001, 0.6f, 40 }, { 3090, 0.9f, 31 }, { 9013, 0.4f } };
    return {
        { "wave 0, beater", { { 0, shaped (0, 0) } }, { { 7, 1.0f } } },
        { "wave 1, glide, stolen voices", { { 0, gliding } }, overlapping },
        { "wave 2, sample layer", { { 0, shaped (2, 1) } }, { { 5, 0.8f } }, true },
        { "wave 3, levels ramping", { { 0, shaped (3, 5) }, { 6208, quieter } }, overlapping, true },
        { "wave 4, noise click", { { 0, shaped (4, 2) } }, overlapping },
    };
}

struct VoiceOutput
{
    std::vector<float> kick, sub;
};

// The voices alone (the chain after them skips blocks once they end) in blocks of blockSize.
VoiceOutput renderVoices (const Case& c, const SampleData* layer, int numSamples, int blockSize)
{
    constexpr double rate = 48000.0;
    KickVoices voices;
    LevelRamps ramps;
    voices.prepare (rate);
    ramps.prepare (rate, 512);
    VoiceOutput out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    std::vector<KickTrigger> triggers;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        const Settings* s = &c.script.front().settings;
        for (const auto& entry : c.script)
            if (entry.from <= start)
                s = &entry.settings;
        triggers.clear();
        for (const auto& h : c.hits)
            if (h.at >= start && h.at < start + n)
                triggers.push_back ({ h.at - start, h.velocity, h.note });
        ramps.update (*s, n);
        voices.process (*s, ramps, layer, voices.tableKey (*s, layer), nullptr, triggers.data(), (int) triggers.size(),
                        0, out.kick.data() + start, out.sub.data() + start, n);
    }
    return out;
}

long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;
    return -1;
}

} // namespace

TEST (VoiceBlocks, AnyBlockSizeRendersTheSamplesOfOneSampleBlocks)
{
    const auto layer = decayingLayer (44100.0, 30000, 0.07);
    constexpr int numSamples = 14000;
    for (const auto& c : cases())
    {
        const SampleData* l = c.withLayer ? layer.get() : nullptr;
        const auto perSample = renderVoices (c, l, numSamples, 1);
        for (const int blockSize : { 64, 97, 194 })
        {
            const auto blocks = renderVoices (c, l, numSamples, blockSize);
            EXPECT_EQ (firstDifference (perSample.kick, blocks.kick), -1) << c.name << ", blocks of " << blockSize;
            EXPECT_EQ (firstDifference (perSample.sub, blocks.sub), -1) << c.name << ", blocks of " << blockSize;
        }
    }
}

TEST (VoiceBlocks, ClickOverAChunkIsTheClickSampleBySample)
{
    // Every click type over chunks that start inside the click's window and run out of it at
    // every place in the chunk (or stay inside): the chunk's clicks and the click state after
    // them are those of the per-sample call, also with the click silenced.
    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (int click = voice::beater; click <= voice::snap; ++click)
        for (const float level : { 0.8f, 0.0f })
        {
            auto s = shaped (0, click);
            s.click_level = level;
            SvfCoefficientCache filters[3];
            const auto c = voice::voiceConstants (s, 48000.0, nullptr, nullptr, 0, 0, filters);
            const int windowSamples = (int) std::ceil (c.clickWindow * 48000.0f);
            for (const int last : { 0, 1, 5, 17, 31, 40 })   // samples of the chunk inside the window
            {
                auto live = voice::startedVoice (s, nullptr, 50.0f);
                live.noiseState = 0x2545F491u;
                auto chunked = live;
                float t[voice::chunkLength], expected[voice::chunkLength], got[voice::chunkLength];
                for (int i = 0; i < voice::chunkLength; ++i)
                    t[i] = (float) (windowSamples - last + i) / 48000.0f;
                const auto run = [&] (auto clickType)
                {
                    constexpr int type = decltype (clickType)::value;
                    for (int i = 0; i < voice::chunkLength; ++i)
                        expected[i] = voice::clickLayer<type> (live, c, t[i]);
                    voice::clickLayers<type> (chunked, c, t, got, voice::chunkLength);
                };
                switch (click)
                {
                    case voice::beater: run (std::integral_constant<int, voice::beater> {}); break;
                    case voice::tick:   run (std::integral_constant<int, voice::tick> {}); break;
                    case voice::noise:  run (std::integral_constant<int, voice::noise> {}); break;
                    case voice::wood:   run (std::integral_constant<int, voice::wood> {}); break;
                    case voice::metal:  run (std::integral_constant<int, voice::metal> {}); break;
                    default:            run (std::integral_constant<int, voice::snap> {}); break;
                }
                const auto where = ::testing::Message() << "click " << click << ", level " << level << ", " << last
                                                        << " samples inside";
                for (int i = 0; i < voice::chunkLength; ++i)
                    ASSERT_TRUE (sameBits (expected[i], got[i])) << where << ", sample " << i;
                EXPECT_TRUE (sameBits (live.beaterPhase, chunked.beaterPhase)) << where;
                EXPECT_TRUE (sameBits (live.impulse, chunked.impulse)) << where;
                EXPECT_EQ (live.noiseState, chunked.noiseState) << where;
                EXPECT_EQ (std::memcmp (live.filterState, chunked.filterState, sizeof live.filterState), 0) << where;
                EXPECT_EQ (std::memcmp (live.metalPhase, chunked.metalPhase, sizeof live.metalPhase), 0) << where;
            }
        }
}
