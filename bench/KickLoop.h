#pragma once

// The engine as the benchmarks drive it: block after block at 48 kHz, a kick on every 16th note
// at 128 BPM, both buses. Shared by the timed cases and the fixed instruction-count workloads.
// As in the plug-in, a worker renders the voice table; the cases with kicks start once it plays.

#include "engine/KickEngine.h"
#include "engine/RumbleReverb.h"
#include "plugin/VoiceTableWorker.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace tw::bench
{

inline constexpr double sampleRate = 48000.0;
inline constexpr double bpm = 128.0;
inline const int sixteenth = (int) std::lround (60.0 / bpm / 4.0 * sampleRate);   // 5625 samples

inline tw::Settings heavySettings()
{
    tw::Settings s;
    s.drive_type = 5;      // Crush
    s.drive_amt = 0.7f;
    s.click_type = 4;      // Metal
    s.click_level = 0.6f;
    s.smp_level = 0.8f;
    s.rmb_delay = 2;       // 1/16
    s.rmb_feedback = 0.85f;
    return s;
}

inline std::shared_ptr<const tw::SampleData> sampleLayer()
{
    auto d = std::make_shared<tw::SampleData>();
    d->sampleRate = 44100.0;
    d->buffer.setSize (1, 44100);
    for (int i = 0; i < 44100; ++i)
        d->buffer.setSample (0, i, (float) (std::sin (0.05 * i) * std::exp (-i / 8000.0)));
    return d;
}

// Calls renderBlock until the engine's last block had its voice table (the worker has served
// the request the first block made), for at most ten seconds.
template <typename RenderBlock>
void renderUntilVoiceTable (const tw::KickEngine& engine, RenderBlock&& renderBlock)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    renderBlock();
    while (! engine.voiceTableReady() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        renderBlock();
    }
}

// Renders block after block with a kick on every 16th note.
class KickLoop
{
public:
    KickLoop (const tw::Settings& s, int blockSize, bool withSample, bool withKicks = true)
        : settings (s), block (blockSize), buffers ((size_t) blockSize * 4), playKicks (withKicks)
    {
        engine.prepare (sampleRate, std::max (blockSize, 512));
        if (withSample)
            engine.setSample (sampleLayer());
        worker.start();
        if (playKicks)
            renderUntilVoiceTable (engine, [this] { renderBlock(); });
        // The pattern starts again with the case, a kick on its first sample.
        position = 0;
        kicksStarted = 0;
    }

    void renderBlock()
    {
        float* main[] { buffers.data(), buffers.data() + block };
        float* rumble[] { buffers.data() + 2 * block, buffers.data() + 3 * block };
        tw::KickEngine::Trigger trigger { 0, 1.0f, -1 };
        int count = 0;
        const int untilNext = (sixteenth - position % sixteenth) % sixteenth;
        if (playKicks && untilNext < block)
        {
            trigger.offset = untilNext;
            count = 1;
            ++kicksStarted;
        }
        engine.process (settings, bpm, &trigger, count, main, rumble, block);
        position += block;
    }

    const float* left() const { return buffers.data(); }
    int kicks() const { return kicksStarted; }

private:
    tw::KickEngine engine;
    tw::VoiceTableWorker worker { engine };
    tw::Settings settings;
    int block;
    std::vector<float> buffers;
    bool playKicks;
    long long position = 0;
    int kicksStarted = 0;
};

// The first `total` samples of the default engine's left output, kicks at 16ths.
inline std::vector<float> defaultEngineOutput (int blockSize, int total)
{
    std::vector<float> signal ((size_t) total);
    KickLoop loop (tw::Settings {}, blockSize, false);
    for (int from = 0; from < total; from += blockSize)
    {
        loop.renderBlock();
        std::copy (loop.left(), loop.left() + blockSize, signal.begin() + from);
    }
    return signal;
}

// The rumble's reverb settings for the default sound.
inline juce::Reverb::Parameters rumbleReverbParameters()
{
    juce::Reverb::Parameters p;
    p.roomSize = 0.35f + 0.63f * 0.6f;
    p.damping = 0.92f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 0.6f;
    return p;
}

// The engine's two library parts alone: juce::Reverb (stereo, the rumble's parameters) plus one
// 2x oversampler pass up and down, block after block over ten seconds of the default engine's
// output. What the engine costs is read as a ratio to this.
class LibraryParts
{
public:
    explicit LibraryParts (int blockSize)
        : block (blockSize), total ((int) (10.0 * sampleRate) / blockSize * blockSize),
          signal (defaultEngineOutput (blockSize, total)),
          left ((size_t) blockSize), right ((size_t) blockSize), mono ((size_t) blockSize)
    {
        reverb.setParameters (rumbleReverbParameters());
        reverb.setSampleRate (sampleRate);
        oversampler.initProcessing ((size_t) blockSize);
    }

    void processBlock()
    {
        std::copy (signal.begin() + at, signal.begin() + at + block, left.begin());
        std::copy (left.begin(), left.end(), right.begin());
        std::copy (left.begin(), left.end(), mono.begin());
        reverb.processStereo (left.data(), right.data(), block);
        float* channels[] { mono.data() };
        juce::dsp::AudioBlock<float> audio (channels, 1, (size_t) block);
        auto up = oversampler.processSamplesUp (audio);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (audio);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (mono.data());
        at = (at + block) % total;
    }

private:
    int block, total, at = 0;
    std::vector<float> signal, left, right, mono;
    juce::Reverb reverb;
    juce::dsp::Oversampling<float> oversampler { 1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false };
};

// One reverb alone, juce::Reverb or the rumble's (watching for quiet at quietLevel), block
// after block over the library parts' signal with the rumble's parameters.
template <typename Reverb>
class ReverbAlone
{
public:
    explicit ReverbAlone (int blockSize, float quietLevel = 0.0f)
        : block (blockSize), total ((int) (10.0 * sampleRate) / blockSize * blockSize),
          signal (defaultEngineOutput (blockSize, total)), left ((size_t) blockSize), right ((size_t) blockSize),
          quiet (quietLevel)
    {
        reverb.setParameters (rumbleReverbParameters());
        reverb.setSampleRate (sampleRate);
    }

    void processBlock()
    {
        std::copy (signal.begin() + at, signal.begin() + at + block, left.begin());
        std::copy (left.begin(), left.end(), right.begin());
        if constexpr (std::is_same_v<Reverb, juce::Reverb>)
            reverb.processStereo (left.data(), right.data(), block);
        else
            reverb.processStereo (left.data(), right.data(), block, quiet);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        at = (at + block) % total;
    }

private:
    int block, total, at = 0;
    std::vector<float> signal, left, right;
    float quiet;
    Reverb reverb;
};

} // namespace tw::bench
