#include "render/OfflineRender.h"

#include "engine/KickEngine.h"
#include "engine/Rumble.h"
#include "engine/TriggerOrder.h"
#include "plugin/Sequencer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tw::render
{
namespace
{

constexpr int hitBlocks = 375;                 // 375 x 512 = 192000 samples, 4 s
constexpr int hitScratch = hitBlocks * renderBlockSize;
constexpr float hitThreshold = 0.0005f;
constexpr int hitTail = 960;                   // 20 ms after the last audible sample
constexpr int hitFade = 480;                   // 10 ms
constexpr float hitQuietLevel = hitThreshold / 16.0f;
constexpr int hitQuietSpan = 9600;             // 200 ms
constexpr double hitBpm = 128.0;               // only sets the (switched-off) rumble's delay
constexpr double loopBeats = 16.0;
constexpr double beatsPerBar = 4.0;
constexpr int maxPreRollBars = 8;

// How far the rumble's slowest memory must decay before a loop starts, so that what is still
// missing from the unrendered past lies this far below what it was.
constexpr double settledDecibels = 40.0;

double samplesPerBeat (double bpm)
{
    return renderSampleRate * 60.0 / bpm;
}

// The exported audio starts exactly at the kick: skip the oversampler's latency, rounded the
// way the host reports it (nearest, ties to even).
int latencySkip (const KickEngine& engine)
{
    return (int) std::nearbyint (engine.latencyInSamples());
}

// A render's own engine. It renders with denormals flushed, as the live caller does: a decaying
// tail otherwise spends most of its time on subnormal numbers. A render of many kicks builds the
// voice table on its own thread before the first one (one hit would gain nothing from it). A
// render that never plays the rumble (a hit) leaves the rumble's 2.5 s lines unsized.
struct PrivateEngine
{
    PrivateEngine (std::shared_ptr<const SampleData> sample, bool manyKicks, bool withRumble = true)
    {
        engine.prepare (renderSampleRate, renderBlockSize, withRumble);
        engine.setSample (std::move (sample));
        engine.setInlineVoiceTables (manyKicks);
    }

    const juce::ScopedNoDenormals noDenormals;
    KickEngine engine;
};

} // namespace

int loopLengthSamples (double bpm)
{
    return (int) std::round (loopBeats * samplesPerBeat (bpm));
}

juce::AudioBuffer<float> renderHit (Settings settings, std::shared_ptr<const SampleData> sample)
{
    settings.rmb_on = false;

    PrivateEngine r (std::move (sample), false, false);
    const int latency = latencySkip (r.engine);

    // The hit view renders again on every change of a sound setting: the 4 s of scratch are kept
    // per thread rather than mapped (and faulted in page by page) afresh each time. Only what the
    // loop below renders is ever read, so it is never cleared.
    thread_local std::vector<float> scratchSamples ((size_t) (2 * hitScratch));
    float* const scratchChannels[2] { scratchSamples.data(), scratchSamples.data() + hitScratch };
    juce::AudioBuffer<float> scratch (scratchChannels, 2, hitScratch);

    // Offset 0 at full velocity and without a note: no key tracking, velocity sensitivity moot.
    const KickEngine::Trigger trigger { 0, 1.0f, -1 };

    // Once every voice has ended, what is left is the ring-down of the chain's filters. When it
    // has stayed far below the trim threshold for longer than their slowest ring-down takes to
    // swing back, nothing later can reach the threshold: the rest of the 4 s would be cut anyway.
    int quietFrom = 0, rendered = 0;
    for (int b = 0; b < hitBlocks; ++b)
    {
        const int start = b * renderBlockSize;
        float* const out[2] { scratch.getWritePointer (0, start), scratch.getWritePointer (1, start) };
        r.engine.process (settings, hitBpm, &trigger, b == 0 ? 1 : 0, out, nullptr, renderBlockSize);

        rendered = start + renderBlockSize;
        if (r.engine.anyVoiceActive() || r.engine.outputPeak.load() >= hitQuietLevel)
            quietFrom = rendered;
        else if (rendered - quietFrom >= hitQuietSpan)
            break;
    }

    const float* left = scratch.getReadPointer (0);
    int last = 0;
    for (int i = rendered; --i >= 0;)
    {
        if (std::abs (left[i]) > hitThreshold)
        {
            last = i;
            break;
        }
    }

    // The trim always lies inside what was rendered: the loop stops only a quiet span (far longer
    // than the tail) after the last audible block.
    int n = std::min (last, hitScratch - hitTail) - latency + hitTail;
    n = std::min (n, rendered - latency);
    if (n < 2)
        n = 1;

    juce::AudioBuffer<float> result (2, n);
    for (int ch = 0; ch < 2; ++ch)
        result.copyFrom (ch, 0, scratch, ch, latency, n);

    const int m = std::min (n, hitFade);
    for (int ch = 0; ch < 2; ++ch)
    {
        float* d = result.getWritePointer (ch, n - m);
        for (int j = 0; j < m; ++j)
            d[j] *= (float) (m - j) / (float) m;   // 1, 1 - 1/m, ..., 1/m
    }

    return result;
}

double loopPreRollBeats (const Settings& settings, double bpm, Part part)
{
    const bool rumble = part == Part::RumbleOnly || (part == Part::KickAndRumble && settings.rmb_on);
    if (! rumble || settings.rmb_level <= 0.0f || ! std::isfinite (bpm) || bpm <= 0.0)
        return beatsPerBar;

    const double bars = std::ceil (Rumble::settlingSeconds (settings, bpm, settledDecibels) / (beatsPerBar * 60.0 / bpm));
    return beatsPerBar * std::clamp (bars, 1.0, (double) maxPreRollBars);
}

juce::AudioBuffer<float> renderPatternSpan (Settings settings, const Pattern& pattern,
                                            std::shared_ptr<const SampleData> sample, double bpm, Part part,
                                            int start, int length)
{
    // A tempo of zero, a negative or non-finite one, or a span whose end no longer fits, has
    // nothing to render.
    if (! std::isfinite (bpm) || bpm <= 0.0 || start < 0 || length <= 0
        || (double) start + length + 64.0 >= (double) std::numeric_limits<int>::max())
        return juce::AudioBuffer<float> (2, 0);

    switch (part)
    {
        case Part::RumbleOnly:    settings.rmb_on = true;  settings.rmb_output = 1; break;
        case Part::KickOnly:      settings.rmb_on = false; settings.rmb_output = 0; break;
        case Part::KickAndRumble: settings.rmb_output = 0; break;
    }

    PrivateEngine r (std::move (sample), true);
    const int from = start + latencySkip (r.engine);
    const int total = from + length;

    juce::AudioBuffer<float> mainBus (2, renderBlockSize), rumbleBus (2, renderBlockSize);
    const auto& source = part == Part::RumbleOnly ? rumbleBus : mainBus;
    juce::AudioBuffer<float> result (2, length);

    std::vector<KickEngine::Trigger> triggers;
    triggers.reserve (256);

    for (int o = 0; o < total; o += renderBlockSize)
    {
        const int k = std::min (renderBlockSize, total - o);
        triggers.clear();
        Sequencer::collect (pattern, Sequencer::blockBeats (bpm, renderSampleRate, o), bpm, renderSampleRate, k,
                            triggers, renderHumaniseSeed);
        sortByOffset (triggers);

        float* const mainOut[2] { mainBus.getWritePointer (0), mainBus.getWritePointer (1) };
        float* const rumbleOut[2] { rumbleBus.getWritePointer (0), rumbleBus.getWritePointer (1) };
        r.engine.process (settings, bpm, triggers.data(), (int) triggers.size(), mainOut, rumbleOut, k);

        // The part of this block that lies inside the span.
        const int first = std::max (o, from), last = std::min (o + k, total);
        for (int ch = 0; first < last && ch < 2; ++ch)
            result.copyFrom (ch, first - from, source, ch, first - o, last - first);
    }

    return result;
}

juce::AudioBuffer<float> renderLoop (Settings settings, const Pattern& pattern,
                                     std::shared_ptr<const SampleData> sample, double bpm, Part part)
{
    // A tempo of zero, a negative or non-finite one, or one so slow that the sample count no
    // longer fits, has no loop to render.
    const double preRollBeats = loopPreRollBeats (settings, bpm, part);
    const double longest = (loopBeats + preRollBeats) * 60.0 * renderSampleRate + 64.0;
    if (! std::isfinite (bpm) || bpm <= 0.0 || longest / bpm >= (double) std::numeric_limits<int>::max())
        return juce::AudioBuffer<float> (2, 0);

    const int preRoll = (int) std::round (preRollBeats * samplesPerBeat (bpm));
    return renderPatternSpan (settings, pattern, std::move (sample), bpm, part, preRoll, loopLengthSamples (bpm));
}

} // namespace tw::render
