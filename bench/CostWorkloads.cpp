// Fixed workloads for instruction counts, to compare builds: exactly ten seconds of audio in one
// iteration, a kick on every 16th at 128 BPM (86 kicks), the rendering inside renderWorkload()
// only. scripts/engine-cost.sh runs one under callgrind and prints instructions per kick and per
// second of audio; timed, these cases mean little (use the engine and processor cases for that).

#include "KickLoop.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace tw::bench;

constexpr double workloadSeconds = 10.0;

int workloadBlocks (int blockSize)
{
    return (int) (workloadSeconds * sampleRate) / blockSize;
}

// Kept out of line so that callgrind can count exactly what runs inside it.
[[gnu::noinline]] void renderWorkload (KickLoop& loop, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        loop.renderBlock();
    benchmark::DoNotOptimize (loop.left());
}

void engineWorkload (benchmark::State& state, const tw::Settings& settings, bool withSample, bool withKicks)
{
    const int blockSize = (int) state.range (0);
    KickLoop loop (settings, blockSize, withSample, withKicks);
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
        renderWorkload (loop, workloadBlocks (blockSize));
    state.counters["kicks"] = loop.kicks();
    state.counters["seconds"] = workloadBlocks (blockSize) * blockSize / sampleRate;
}
BENCHMARK_CAPTURE (engineWorkload, default, tw::Settings {}, false, true)->Arg (64)->Arg (512)->Iterations (1);
BENCHMARK_CAPTURE (engineWorkload, heavy, heavySettings(), true, true)->Arg (64)->Arg (512)->Iterations (1);

// The library parts alone (juce::Reverb and the 2x oversampler), for the engine's ratio in counts.
[[gnu::noinline]] void renderLibraryWorkload (LibraryParts& parts, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        parts.processBlock();
}

void libraryWorkload (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    LibraryParts parts (blockSize);
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
        renderLibraryWorkload (parts, workloadBlocks (blockSize));
    state.counters["kicks"] = 0;
    state.counters["seconds"] = workloadBlocks (blockSize) * blockSize / sampleRate;
}
BENCHMARK (libraryWorkload)->Arg (64)->Arg (512)->Iterations (1);

// juce::Reverb alone and the rumble's reverb alone, for the rumble's reverb's ratio in counts.
template <typename Reverb>
[[gnu::noinline]] void renderReverbWorkload (ReverbAlone<Reverb>& reverb, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        reverb.processBlock();
}

template <typename Reverb>
void reverbWorkload (benchmark::State& state, float quietLevel)
{
    const int blockSize = (int) state.range (0);
    ReverbAlone<Reverb> reverb (blockSize, quietLevel);
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
        renderReverbWorkload (reverb, workloadBlocks (blockSize));
    state.counters["kicks"] = 0;
    state.counters["seconds"] = workloadBlocks (blockSize) * blockSize / sampleRate;
}
void juceReverbWorkload (benchmark::State& state) { reverbWorkload<juce::Reverb> (state, 0.0f); }
BENCHMARK (juceReverbWorkload)->Arg (64)->Arg (512)->Iterations (1);
void rumbleReverbWorkload (benchmark::State& state, float quietLevel) { reverbWorkload<tw::RumbleReverb> (state, quietLevel); }
BENCHMARK_CAPTURE (rumbleReverbWorkload, plain, 0.0f)->Arg (64)->Arg (512)->Iterations (1);
BENCHMARK_CAPTURE (rumbleReverbWorkload, watching, 1.0e-4f)->Arg (64)->Arg (512)->Iterations (1);

// The plug-in's processBlock, both buses, as a host without a play head calls it: MIDI note-ons
// on every 16th (the engine workloads' kicks), or no kick at all (what an idle instance costs).
[[gnu::noinline]] int processWorkload (tw::ThudwellProcessor& p, juce::AudioBuffer<float>& buffer, int blocks,
                                       bool withKicks)
{
    juce::MidiBuffer midi;
    const int blockSize = buffer.getNumSamples();
    int kicks = 0;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        const long long position = (long long) b * blockSize;
        const int untilNext = (int) ((sixteenth - position % sixteenth) % sixteenth);
        if (withKicks && untilNext < blockSize)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), untilNext);
            ++kicks;
        }
        p.processBlock (buffer, midi);
    }
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
    return kicks;
}

void processorWorkload (benchmark::State& state, bool withKicks)
{
    const int blockSize = (int) state.range (0);
    tw::ThudwellProcessor p;
    p.enableAllBuses();
    p.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
    const juce::ScopedNoDenormals noDenormals;
    if (withKicks)
        renderUntilVoiceTable (p.engine, [&] { processWorkload (p, buffer, 1, true); });
    int kicks = 0;
    for (auto _ : state)
        kicks = processWorkload (p, buffer, workloadBlocks (blockSize), withKicks);
    state.counters["kicks"] = kicks;
    state.counters["seconds"] = workloadBlocks (blockSize) * blockSize / sampleRate;
}
BENCHMARK_CAPTURE (processorWorkload, default, true)->Arg (64)->Arg (512)->Iterations (1);
BENCHMARK_CAPTURE (processorWorkload, idle, false)->Arg (64)->Arg (512)->Iterations (1);

} // namespace
