#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tw
{

// JUCE's WAV and AIFF readers trust the sizes and counts in a file's metadata chunks ("smpl",
// "cue ", "bext", "INST" and more) and allocate from them before reading a sample: a 240-byte
// WAV asked for gigabytes. A layer needs none of that metadata, so the readers are shown only
// what the audio needs: every chunk of a RIFF (or RF64) WAVE or an AIFF/AIFC file is checked
// against the file's own length, and the readers see a copy of the format chunk ("fmt " or
// "COMM") and the audio ("data" or "SSND", cut to the bytes the file holds), with nothing else.
// The audio is not copied: the stream reads it from the caller's bytes, which must outlive it.
//
// Also refused before a reader sees them, as a reader would mis-handle them: a channel count of
// 0 or above maxChannels (JUCE reads the count as a signed short and, for a WAVE_FORMAT_EXTENSIBLE
// file, loops once per channel naming it), a sample rate of 0 or above maxSampleRate. The
// extensible channel mask, which only names the speakers, is cleared (JUCE turns bits of it into
// channel types without checking them).
class SampleContainer
{
public:
    static constexpr unsigned int maxChannels = 64;
    static constexpr unsigned int maxSampleRate = 384000;

    SampleContainer (const void* data, std::size_t sizeInBytes);

    // False for a WAV or AIFF file whose format or audio is missing or unusable; the bytes are
    // then no sample file a layer can use.
    bool isUsable() const { return usable; }

    // A new stream over what a reader may see: the stripped file for WAV and AIFF, the bytes as
    // they are for every other format.
    std::unique_ptr<juce::InputStream> createStream() const;

private:
    void readWave (bool rf64);
    void readAiff();

    const char* bytes;
    std::size_t size;
    bool usable = true, stripped = false;
    juce::MemoryBlock header;          // container header and format chunk, then the audio's chunk header
    const char* audio = nullptr;       // the audio bytes inside `bytes`
    std::size_t audioSize = 0;
};

} // namespace tw
