#include "plugin/SampleDecoder.h"

#include "plugin/MpegAudioSniffer.h"
#include "plugin/Mpg123AudioFormat.h"
#include "plugin/SampleContainer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tw
{
namespace
{

constexpr double maxSeconds = 8.0;
constexpr int minFrames = 16;
constexpr float targetPeak = 0.95f;
constexpr float silenceThreshold = 0.00001f;

// A file's header is outside input: a rate or channel count beyond anything a real file uses
// would otherwise size the buffers below. 384 kHz bounds a layer at 3 072 000 frames.
constexpr double maxSampleRate = SampleContainer::maxSampleRate;
constexpr unsigned int maxChannels = SampleContainer::maxChannels;

// Frames read per pass; the file's channels are mixed down chunk by chunk, so a multichannel
// file never needs a full-length buffer per channel.
constexpr int chunkFrames = 4096;

const juce::String unreadableMessage = "That file isn't an audio file Talven Kick Rumble can read (try WAV, AIFF, FLAC or MP3).";
const juce::String emptyMessage = "That sample is empty.";

// WAV, AIFF, FLAC and Ogg Vorbis from JUCE (plus the system reader on macOS), then MPEG audio
// through libmpg123 in place of JUCE's own MP3 decoder, which is not safe on damaged files.
void registerFormats (juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
    formats.registerFormat (new Mpg123AudioFormat(), false);
}

// The first registered format that accepts the file, in registration order. MPEG decoders
// sync onto almost any bytes, so the MP3 reader only gets data that really looks like MPEG audio.
std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats, const SampleContainer& file,
                                                       const void* data, std::size_t size)
{
    const bool mpeg = looksLikeMpegAudio (data, size);

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (dynamic_cast<Mpg123AudioFormat*> (format) != nullptr && ! mpeg)
            continue;

        auto stream = file.createStream();

        // On success the reader owns the stream; on failure it is left to us.
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release();
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }

    return nullptr;
}

// JUCE's WAV and AIFF readers accept any sample size in the header but decode only these; any
// other would come out as silence.
bool hasDecodableSampleSize (const juce::AudioFormatReader& reader)
{
    const bool pcmContainer = reader.getFormatName() == juce::WavAudioFormat().getFormatName()
                           || reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
    const auto bits = reader.bitsPerSample;
    return ! pcmContainer || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool isPlausible (const juce::AudioFormatReader& reader)
{
    return hasDecodableSampleSize (reader)
        && reader.numChannels >= 1 && reader.numChannels <= maxChannels
        && std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0 && reader.sampleRate <= maxSampleRate;
}

// Reads `frames` frames of every channel and adds them into `mono` with gain 1 / channels.
// A read error leaves the rest of the layer silent, as reading past the end of a stream does.
void mixDown (juce::AudioFormatReader& reader, int channels, juce::AudioBuffer<float>& mono, int frames)
{
    const float gain = 1.0f / (float) channels;
    juce::AudioBuffer<float> chunk (channels, std::min (chunkFrames, frames));

    for (int start = 0; start < frames; start += chunk.getNumSamples())
    {
        const int n = std::min (chunk.getNumSamples(), frames - start);
        chunk.clear();

        if (! reader.read (chunk.getArrayOfWritePointers(), channels, start, n))
            break;

        for (int ch = 0; ch < channels; ++ch)
            mono.addFrom (0, start, chunk, ch, 0, n, gain);
    }
}

// Float files can carry NaN or infinity; one such sample would make the whole layer (and the
// engine state it feeds) unusable, so it becomes silence.
void replaceNonFinite (juce::AudioBuffer<float>& mono)
{
    auto* samples = mono.getWritePointer (0);

    for (int i = 0; i < mono.getNumSamples(); ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

void normalise (juce::AudioBuffer<float>& mono)
{
    const float peak = mono.getMagnitude (0, 0, mono.getNumSamples());

    if (peak > silenceThreshold)
        mono.applyGain (targetPeak / peak);
}

} // namespace

std::shared_ptr<const SampleData> decodeSample (const void* data, std::size_t sizeInBytes,
                                                const juce::String& name, juce::String& error)
{
    if (data == nullptr || sizeInBytes == 0)
    {
        error = unreadableMessage;
        return nullptr;
    }

    // WAV and AIFF metadata never reaches JUCE's readers (see SampleContainer).
    const SampleContainer file (data, sizeInBytes);
    if (! file.isUsable())
    {
        error = unreadableMessage;
        return nullptr;
    }

    juce::AudioFormatManager formats;
    registerFormats (formats);

    auto reader = createReader (formats, file, data, sizeInBytes);

    if (reader == nullptr || ! isPlausible (*reader))
    {
        error = unreadableMessage;
        return nullptr;
    }

    const auto maxFrames = (juce::int64) (reader->sampleRate * maxSeconds);
    const auto frames = std::min (reader->lengthInSamples, maxFrames);

    if (frames < minFrames)
    {
        error = emptyMessage;
        return nullptr;
    }

    // What the header promised; a damaged file can make a reader change it while decoding.
    const double sampleRate = reader->sampleRate;
    const unsigned int channels = reader->numChannels;

    auto layer = std::make_shared<SampleData>();
    layer->buffer.setSize (1, (int) frames);
    layer->buffer.clear();

    mixDown (*reader, (int) channels, layer->buffer, (int) frames);

    if (reader->sampleRate != sampleRate || reader->numChannels != channels)
    {
        error = unreadableMessage;
        return nullptr;
    }

    replaceNonFinite (layer->buffer);
    normalise (layer->buffer);

    layer->sampleRate = sampleRate;
    layer->name = name;
    return layer;
}

} // namespace tw
