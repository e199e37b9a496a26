#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tw
{

// Reads MPEG audio (layers I to III, so MP3) with the system's libmpg123. JUCE's own MP3
// decoder writes past its arrays on damaged frames, and sample files come from anywhere;
// libmpg123 is the decoder Debian maintains and keeps patched. Reading only: there is no writer.
class Mpg123AudioFormat : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;
    using juce::AudioFormat::createWriterFor;
};

} // namespace tw
