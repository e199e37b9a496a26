#pragma once

// Small audio files made in memory with JUCE's own writers, and the fixtures kept beside the tests.

#include "shared/JuceCompat.h"
#include "support/SourceTree.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace tw::test
{

enum class AudioFileKind { wav, aiff, flac, ogg };

// The encoded file, or an empty block when the writer refuses the format.
inline juce::MemoryBlock encodeAudio (AudioFileKind kind, const juce::AudioBuffer<float>& audio,
                                      double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> format;
    int quality = 0;

    switch (kind)
    {
        case AudioFileKind::wav:  format = std::make_unique<juce::WavAudioFormat>(); break;
        case AudioFileKind::aiff: format = std::make_unique<juce::AiffAudioFormat>(); break;
        case AudioFileKind::flac: format = std::make_unique<juce::FlacAudioFormat>(); break;
        case AudioFileKind::ogg:  format = std::make_unique<juce::OggVorbisAudioFormat>(); quality = 8; break;
    }

    juce::MemoryBlock bytes;
    auto writer = mw::compat::createWriter (*format, std::make_unique<juce::MemoryOutputStream> (bytes, false),
                                            sampleRate, audio.getNumChannels(), bitsPerSample, {}, quality);
    if (writer == nullptr)
        return {};

    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return bytes;
}

inline juce::AudioBuffer<float> makeSine (int channels, int frames, double sampleRate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> audio (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return audio;
}

inline juce::MemoryBlock wavOf (const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 16)
{
    return encodeAudio (AudioFileKind::wav, audio, sampleRate, bits);
}

// A file kept next to the tests (made once with lame, see tests/fixtures/README).
inline juce::MemoryBlock fixtureBytes (const char* name)
{
    juce::MemoryBlock bytes;
    testsFolder().getChildFile ("fixtures").getChildFile (name).loadFileAsData (bytes);
    return bytes;
}

} // namespace tw::test
