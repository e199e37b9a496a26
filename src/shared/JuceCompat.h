#pragma once

// The few places where JUCE 7.0.5 (Debian's) and JUCE 8 differ in API. Everything else in the
// project is written against the subset both versions share.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <unordered_map>

namespace mw::compat
{

#if JUCE_MAJOR_VERSION >= 8
inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font (juce::FontOptions (height, styleFlags));
}

inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}
#else
inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font (height, styleFlags);
}

inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
#endif


// The channels of a written file: a layout, or a count that leaves the layout to the format
// (WAV then picks its own canonical layout for the count).
struct WriterChannels
{
    WriterChannels (const juce::AudioChannelSet& channelLayout) : layout (channelLayout), count (channelLayout.size()) {}
    WriterChannels (int channelCount) : count (channelCount) {}

    juce::AudioChannelSet layout;   // disabled (empty) when only the count is given
    int count = 0;
};

// An audio file writer on a stream. On success the writer owns the stream; on failure the
// stream is destroyed here. JUCE 8.0.9 replaced the raw-pointer overloads with option objects.
inline std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format,
                                                               std::unique_ptr<juce::OutputStream> stream,
                                                               double sampleRate,
                                                               const WriterChannels& channels,
                                                               int bitsPerSample,
                                                               const juce::StringPairArray& metadata = {},
                                                               int qualityOptionIndex = 0)
{
    const bool byLayout = ! channels.layout.isDisabled();
#if JUCE_MAJOR_VERSION > 8 || (JUCE_MAJOR_VERSION == 8 && (JUCE_MINOR_VERSION > 0 || JUCE_BUILDNUMBER >= 9))
    std::unordered_map<juce::String, juce::String> values;
    for (const auto& key : metadata.getAllKeys())
        values[key] = metadata[key];
    const auto options = juce::AudioFormatWriterOptions{}
                             .withSampleRate (sampleRate)
                             .withBitsPerSample (bitsPerSample)
                             .withMetadataValues (values)
                             .withQualityOptionIndex (qualityOptionIndex);
    return format.createWriterFor (stream, byLayout ? options.withChannelLayout (channels.layout)
                                                    : options.withNumChannels (channels.count));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        byLayout ? format.createWriterFor (stream.get(), sampleRate, channels.layout, bitsPerSample, metadata,
                                           qualityOptionIndex)
                 : format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels.count, bitsPerSample,
                                           metadata, qualityOptionIndex));
    if (writer != nullptr)
        stream.release();   // now owned by the writer
    return writer;
#endif
}

} // namespace mw::compat
