// Cost of the kick engine, reported as "xRealTime": seconds of audio rendered per CPU second.
// The library-only benchmark runs the engine's two dependencies (juce::Reverb and the 2x
// oversampler) over the same signal and block sizes, so the engine's own cost reads as a ratio:
// it runs first, and every engine case prints "xLibrary", its CPU time per block over the
// library parts' at the same block size. The processor cases run processBlock as a host calls
// it (parameter snapshot, pattern, sequencer, MIDI, engine, scope) on the same kicks, with
// "xEngine" their cost over the engine's alone. The silent cases play no kick at all.

#include "KickLoop.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <map>
#include <vector>

namespace
{

using namespace tw::bench;

// CPU time of the calling thread, for the ratios between cases of one run.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Seconds per block of the library parts and of the engine cases, by case name and block size.
std::map<std::pair<std::string, int>, double>& costPerBlock()
{
    static std::map<std::pair<std::string, int>, double> costs;
    return costs;
}

// Runs `step` once per iteration, records its CPU time per block under `name` and reports the
// ratio to `reference` (counter `ratioName`) when that case has run.
template <typename Step>
void timed (benchmark::State& state, const std::string& name, int blockSize, Step&& step,
            const std::string& reference = {}, const char* ratioName = nullptr)
{
    const double start = threadSeconds();
    for (auto _ : state)
        step();
    const double perBlock = (threadSeconds() - start) / (double) std::max<benchmark::IterationCount> (1, state.iterations());
    costPerBlock()[{ name, blockSize }] = perBlock;
    if (ratioName != nullptr)
        if (const auto it = costPerBlock().find ({ reference, blockSize }); it != costPerBlock().end() && it->second > 0.0)
            state.counters[ratioName] = perBlock / it->second;
}

void reportRealTime (benchmark::State& state, int blockSize)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                      benchmark::Counter::kIsRate);
}


// juce::Reverb (stereo, the rumble's parameters) plus one 2x oversampler pass up and down, on
// ten seconds of the default engine's output.
void libraryPartsAlone (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    LibraryParts parts (blockSize);
    const juce::ScopedNoDenormals noDenormals;
    timed (state, "library", blockSize, [&parts] { parts.processBlock(); });
    reportRealTime (state, blockSize);
}
BENCHMARK (libraryPartsAlone)->Arg (64)->Arg (512);

// juce::Reverb alone and the rumble's reverb alone, on the library parts' signal and parameters:
// "xJuceReverb" is the rumble's reverb's CPU time per block over juce::Reverb's. The watching
// case also watches for quiet, as the rumble does while no voice sounds.
template <typename Reverb>
void reverbAlone (benchmark::State& state, const char* name, float quietLevel)
{
    const int blockSize = (int) state.range (0);
    ReverbAlone<Reverb> reverb (blockSize, quietLevel);
    const juce::ScopedNoDenormals noDenormals;
    timed (state, name, blockSize, [&reverb] { reverb.processBlock(); }, "juceReverb", "xJuceReverb");
    reportRealTime (state, blockSize);
}
void juceReverbAlone (benchmark::State& state) { reverbAlone<juce::Reverb> (state, "juceReverb", 0.0f); }
BENCHMARK (juceReverbAlone)->Arg (64)->Arg (512);
void rumbleReverbAlone (benchmark::State& state, const char* name, float quietLevel)
{
    reverbAlone<tw::RumbleReverb> (state, name, quietLevel);
}
BENCHMARK_CAPTURE (rumbleReverbAlone, plain, "rumbleReverb", 0.0f)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (rumbleReverbAlone, watching, "rumbleReverbWatching", 1.0e-4f)->Arg (64)->Arg (512);

void engine (benchmark::State& state, const char* name, const tw::Settings& settings, bool withSample, bool withKicks)
{
    const int blockSize = (int) state.range (0);
    KickLoop loop (settings, blockSize, withSample, withKicks);
    const juce::ScopedNoDenormals noDenormals;   // as the live caller renders
    timed (state, name, blockSize, [&loop]
    {
        loop.renderBlock();
        benchmark::DoNotOptimize (loop.left());
    }, "library", "xLibrary");
    reportRealTime (state, blockSize);
}
// Default sound, rumble on.
BENCHMARK_CAPTURE (engine, default, "default", tw::Settings {}, false, true)->Arg (64)->Arg (512);
// Crush drive, Metal click, sample layer, 1/16 rumble delay with high feedback.
BENCHMARK_CAPTURE (engine, heavy, "heavy", heavySettings(), true, true)->Arg (64)->Arg (512);
// The default sound through the Tube drive: a tanh of every oversampled sample.
BENCHMARK_CAPTURE (engine, tube, "tube", [] { tw::Settings s; s.drive_type = 2; s.drive_amt = 0.5f; return s; }(), false, true)
    ->Arg (64)->Arg (512);
// No kick at all: nothing sounds, so nothing should be computed.
BENCHMARK_CAPTURE (engine, silent, "silent", tw::Settings {}, false, false)->Arg (64)->Arg (512);

// A host playing without a play head: MIDI note-ons on every 16th (the engine cases' kicks, at
// full velocity on note 36, which key tracking leaves untransposed), both buses.
void processor (benchmark::State& state, const char* name, bool withKicks)
{
    const int blockSize = (int) state.range (0);
    tw::ThudwellProcessor p;
    p.enableAllBuses();
    p.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    long long position = 0;
    const juce::ScopedNoDenormals noDenormals;
    const auto renderBlock = [&]
    {
        midi.clear();
        const int untilNext = (int) ((sixteenth - position % sixteenth) % sixteenth);
        if (withKicks && untilNext < blockSize)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), untilNext);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        position += blockSize;
    };
    if (withKicks)
        renderUntilVoiceTable (p.engine, renderBlock);
    timed (state, std::string ("processor/") + name, blockSize, renderBlock, name, "xEngine");
    reportRealTime (state, blockSize);
}
BENCHMARK_CAPTURE (processor, default, "default", true)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (processor, silent, "silent", false)->Arg (64)->Arg (512);

} // namespace
