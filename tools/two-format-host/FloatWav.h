#pragma once

// A 32-bit float WAV file of a whole buffer, written without JUCE's audio formats so this
// host needs only JUCE's plug-in hosting modules.

#include <juce_audio_basics/juce_audio_basics.h>

namespace twohost
{

inline bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int sampleRate)
{
    const auto channels = (juce::uint32) audio.getNumChannels();
    const auto frames = (juce::uint32) audio.getNumSamples();
    const juce::uint32 dataBytes = channels * frames * 4;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3);                                  // IEEE float
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    out.writeInt ((int) ((juce::uint32) sampleRate * channels * 4));
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (juce::uint32 i = 0; i < frames; ++i)
        for (juce::uint32 ch = 0; ch < channels; ++ch)
            out.writeFloat (audio.getSample ((int) ch, (int) i));

    return file.replaceWithData (out.getData(), out.getDataSize());
}

} // namespace twohost
