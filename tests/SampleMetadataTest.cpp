// Sample files whose metadata chunks lie about their sizes and counts: JUCE's WAV and AIFF
// readers allocate from those numbers (a 2 KB file took all memory), so the decoder checks every
// chunk against the file before a reader sees it. Memory then stays within a small multiple of
// the decoded audio, and the audio of a file with honest metadata is unchanged.

#include "plugin/SampleDecoder.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileBytes.h"

#include <gtest/gtest.h>

namespace tw
{
namespace
{

const juce::String unreadable = "That file isn't an audio file Talven Kick Rumble can read (try WAV, AIFF, FLAC or MP3).";

juce::MemoryBlock hostileSample (const char* name)
{
    return test::fixtureBytes ((juce::String ("hostile-samples/") + name).toRawUTF8());
}

struct Decoded
{
    std::shared_ptr<const SampleData> layer;
    juce::String error;
    std::size_t bytesAllocated = 0;
};

Decoded decode (const juce::MemoryBlock& bytes)
{
    Decoded d;
    test::ScopedAllocationCounter counter;
    d.layer = decodeSample (bytes.getData(), bytes.getSize(), "x", d.error);
    d.bytesAllocated = counter.bytesAllocated();
    return d;
}

// The decoder's own working set (format readers, their buffers) beside the layer itself.
constexpr std::size_t fixedOverhead = 2 * 1024 * 1024;

std::size_t layerBytes (const Decoded& d)
{
    return d.layer == nullptr ? 0 : (std::size_t) d.layer->buffer.getNumSamples() * sizeof (float);
}

TEST (SampleMetadata, ChunksThatLieAboutTheirSizeCostNoMoreThanTheAudio)
{
    const struct { const char* file; int frames; } cases[] = {
        { "smpl-loop-count.wav", 64 },            // 2 147 483 647 loops in a 60-byte chunk
        { "cue-count.wav", 64 },                  // 2 147 483 632 cue points in 28 bytes
        { "cue-size.wav", 64 },                   // a cue chunk of 2 GB in a 208-byte file
        { "bext-size.wav", 64 },                  // the same for a broadcast extension
        { "data-cut-short.wav", 64 },             // a recording cut short: the frames that are there
        { "metadata-kept-small.wav", 64 },        // honest metadata of every kind
        { "metadata-kept-small.aiff", 64 },       // the same for AIFF: markers, comments, instrument
        { "rf64-mono16.wav", 64 },                // RF64, the length in its ds64 chunk
        { "inst-size.aiff", 0 },                  // an AIFF instrument chunk asking for 1.1 GB, no audio
        { "extensible-65535-channels.wav", 0 },   // a channel count read as a signed short
        { "extensible-200-channels.wav", 0 },     // more channels than a layer mixes down
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto bytes = hostileSample (c.file);
        ASSERT_GT (bytes.getSize(), 0u);

        const auto d = decode (bytes);

        if (c.frames > 0)
        {
            ASSERT_NE (d.layer, nullptr) << d.error;
            EXPECT_EQ (d.layer->buffer.getNumSamples(), c.frames);
            EXPECT_EQ (d.layer->sampleRate, 44100.0);
        }
        else
        {
            EXPECT_EQ (d.layer, nullptr);
            EXPECT_TRUE (d.error == unreadable || d.error == "That sample is empty.") << d.error;
        }

        if (test::ScopedAllocationCounter::countsMalloc())
        {
            EXPECT_LE (d.bytesAllocated, 4 * layerBytes (d) + fixedOverhead);
        }
    }
}

// Metadata chunks take no part in the audio: a file with them decodes exactly as without.
TEST (SampleMetadata, HonestMetadataLeavesTheAudioAsItIs)
{
    const auto withMetadata = decode (hostileSample ("metadata-kept-small.wav"));
    const auto plain = decode (hostileSample ("data-cut-short.wav"));

    ASSERT_NE (withMetadata.layer, nullptr);
    ASSERT_NE (plain.layer, nullptr);
    ASSERT_EQ (withMetadata.layer->buffer.getNumSamples(), plain.layer->buffer.getNumSamples());

    for (int i = 0; i < plain.layer->buffer.getNumSamples(); ++i)
        ASSERT_EQ (withMetadata.layer->buffer.getSample (0, i), plain.layer->buffer.getSample (0, i)) << i;

    // A long file costs its first eight seconds, whatever its length.
    const auto tenSeconds = test::wavOf (test::makeSine (2, 441000, 44100.0, 100.0, 0.5f), 44100.0, 16);
    const auto d = decode (tenSeconds);
    ASSERT_NE (d.layer, nullptr);
    EXPECT_EQ (d.layer->buffer.getNumSamples(), 352800);
    if (test::ScopedAllocationCounter::countsMalloc())
    {
        EXPECT_LE (d.bytesAllocated, 4 * layerBytes (d) + fixedOverhead);
    }
}

} // namespace
} // namespace tw
