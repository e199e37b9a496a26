// Saving and restoring a state that carries a 40 MB sample file, the largest the drop zone
// accepts: base64 encoding, the XML round trip and decoding the first eight seconds again.

#include "plugin/PluginProcessor.h"
#include "shared/JuceCompat.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{

// A 16-bit stereo 44.1 kHz WAV file of about 40 MB (four minutes of a drifting tone).
juce::MemoryBlock fortyMegabyteWav()
{
    constexpr double rate = 44100.0;
    constexpr int seconds = 237;
    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    auto writer = mw::compat::createWriter (wav, std::make_unique<juce::MemoryOutputStream> (bytes, false), rate,
                                            juce::AudioChannelSet::stereo(), 16);

    juce::AudioBuffer<float> second (2, (int) rate);
    for (int s = 0; s < seconds; ++s)
    {
        for (int i = 0; i < second.getNumSamples(); ++i)
        {
            const auto v = 0.5f * (float) std::sin (0.01 * (s * rate + i) * (1.0 + 0.001 * s));
            second.setSample (0, i, v);
            second.setSample (1, i, -v);
        }
        writer->writeFromAudioSampleBuffer (second, 0, second.getNumSamples());
    }

    writer.reset();
    return bytes;
}

const juce::MemoryBlock& sampleFile()
{
    static const auto file = fortyMegabyteWav();
    return file;
}

void layer (tw::ThudwellProcessor& p)
{
    juce::String error;
    p.layerSampleFile (sampleFile(), "Long take", error);
}

void saveStateWith40MbSample (benchmark::State& state)
{
    tw::ThudwellProcessor processor;
    layer (processor);

    juce::MemoryBlock blob;
    for (auto _ : state)
    {
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }

    state.counters["fileMB"] = (double) sampleFile().getSize() / 1.0e6;
    state.counters["stateMB"] = (double) blob.getSize() / 1.0e6;
}
BENCHMARK (saveStateWith40MbSample)->Unit (benchmark::kMillisecond)->UseRealTime();

void restoreStateWith40MbSample (benchmark::State& state)
{
    juce::MemoryBlock blob;
    {
        tw::ThudwellProcessor source;
        layer (source);
        source.getStateInformation (blob);
    }

    tw::ThudwellProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    state.counters["stateMB"] = (double) blob.getSize() / 1.0e6;
}
BENCHMARK (restoreStateWith40MbSample)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
