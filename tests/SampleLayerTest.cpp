// Decoding sample files into a layer, and the processor's hand-over of layers to the engine.

#include "plugin/MpegAudioSniffer.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SampleDecoder.h"
#include "support/AudioFileBytes.h"
#include "support/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace tw
{
// Publishes a layer the way layering a file does, so that the thread tests can hand over layers
// whose deleters watch where and when they are freed.
struct SampleLayerProbe
{
    // The layer is taken by value and moved on, so the caller keeps no reference that could delay
    // the freeing or move it to another thread. publishSample() is called with the processor's
    // state lock held.
    static void publish (ThudwellProcessor& processor, std::shared_ptr<const SampleData> layer)
    {
        const juce::ScopedLock lock (processor.stateLock);
        processor.publishSample (std::move (layer));
    }
};

namespace
{

using test::AudioFileKind;
using test::makeSine;
using test::wavOf;

// The tests compare these two refusals word for word, so a change to the decoder's wording has to
// be made here too.
const juce::String unreadable = "That file isn't an audio file Talven Kick Rumble can read (try WAV, AIFF, FLAC or MP3).";
const juce::String empty = "That sample is empty.";

std::shared_ptr<const SampleData> decode (const juce::MemoryBlock& bytes, juce::String& error,
                                          const juce::String& name = "layer")
{
    return decodeSample (bytes.getData(), bytes.getSize(), name, error);
}

// Looks at channel 0 only, which is enough because decoded layers are mono.
float peakOf (const SampleData& layer)
{
    return layer.buffer.getMagnitude (0, 0, layer.buffer.getNumSamples());
}

// The window is given in seconds and turned into sample indices at the layer's own rate: 0.05 s at
// 44100 Hz is sample 2205. Callers choose it to keep clear of the file's edges.
double frequencyOf (const SampleData& layer, double fromSeconds, double toSeconds)
{
    const auto* samples = layer.buffer.getReadPointer (0);
    const std::vector<float> audio (samples, samples + layer.buffer.getNumSamples());
    return test::zeroCrossingFrequency (audio, layer.sampleRate, (size_t) (fromSeconds * layer.sampleRate),
                                        (size_t) (toSeconds * layer.sampleRate));
}

//==================================================================================================
struct FormatCase
{
    // Becomes part of the test's name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char* label;
    AudioFileKind kind;
    int bits;
};

// How GoogleTest, and ctest's list, show a case: by its label rather than its bytes.
void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.label; }

class SampleFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P (SampleFormats, DecodeToOneNormalisedChannelAtTheFileRate)
{
    const auto& c = GetParam();
    const auto bytes = test::encodeAudio (c.kind, makeSine (1, 22050, 44100.0, 1000.0, 0.5f), 44100.0, c.bits);
    ASSERT_GT (bytes.getSize(), 0u);

    juce::String error;
    // The misleading extension is deliberate: the name is only carried into the layer, and the
    // format has to be found from the bytes.
    const auto layer = decode (bytes, error, "kick.txt");
    ASSERT_NE (layer, nullptr) << error;

    EXPECT_EQ (layer->buffer.getNumChannels(), 1);
    EXPECT_EQ (layer->buffer.getNumSamples(), 22050);
    EXPECT_EQ (layer->sampleRate, 44100.0);
    EXPECT_EQ (layer->name, "kick.txt");
    // The tone peaks at 0.5 and normalising brings it to 0.95, whatever rounding the codec added.
    EXPECT_NEAR (peakOf (*layer), 0.95f, 1e-6f);
    EXPECT_NEAR (frequencyOf (*layer, 0.05, 0.45), 1000.0, 0.5);
    EXPECT_TRUE (error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Formats, SampleFormats,
                          ::testing::Values (FormatCase { "Wav16", AudioFileKind::wav, 16 },
                                             FormatCase { "Wav24", AudioFileKind::wav, 24 },
                                             FormatCase { "WavFloat", AudioFileKind::wav, 32 },
                                             FormatCase { "Aiff16", AudioFileKind::aiff, 16 },
                                             FormatCase { "Flac24", AudioFileKind::flac, 24 },
                                             FormatCase { "OggVorbis", AudioFileKind::ogg, 16 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.label); });

struct Mp3Case
{
    const char* label;
    const char* file;
    double sampleRate;
    // The length of the tone itself, without the silence an MP3 encoder adds around it.
    double seconds;
    double frequency;
};

void PrintTo (const Mp3Case& c, std::ostream* os) { *os << c.label; }

class Mp3Files : public ::testing::TestWithParam<Mp3Case> {};

TEST_P (Mp3Files, DecodeWithOrWithoutTags)
{
    const auto& c = GetParam();
    const auto bytes = test::fixtureBytes (c.file);
    ASSERT_GT (bytes.getSize(), 0u) << c.file;

    juce::String error;
    const auto layer = decode (bytes, error);
    ASSERT_NE (layer, nullptr) << error;

    EXPECT_EQ (layer->sampleRate, c.sampleRate);
    // Encoder delay and padding add up to a few frames of 1152 samples.
    EXPECT_GE (layer->buffer.getNumSamples(), (int) (c.seconds * c.sampleRate));
    // For the 0.3 s file at 44100 Hz this allows 13230 to 17838 samples.
    EXPECT_LE (layer->buffer.getNumSamples(), (int) (c.seconds * c.sampleRate) + 4 * 1152);
    EXPECT_NEAR (peakOf (*layer), 0.95f, 1e-6f);
    // The window opens late enough to skip the encoder's delay and closes before the tone's
    // nominal end.
    EXPECT_NEAR (frequencyOf (*layer, 0.08, c.seconds - 0.03), c.frequency, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Mp3, Mp3Files,
                          ::testing::Values (Mp3Case { "Id3TaggedMono", "tone-440hz-mono-44k1.mp3", 44100.0, 0.3, 440.0 },
                                             Mp3Case { "UntaggedStereo", "tone-1khz-stereo-48k-untagged.mp3", 48000.0, 0.25, 1000.0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.label); });

//==================================================================================================
TEST (SampleDecoding, KeepsTheFirstEightSeconds)
{
    // A ramp shows which part of the file survived the cut.
    juce::AudioBuffer<float> ramp (1, 441000);
    // Ten seconds rising from -0.5 to just under 0.5, so each value reveals its position in the
    // file.
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        ramp.setSample (0, i, (float) i / (float) ramp.getNumSamples() - 0.5f);

    juce::String error;
    const auto layer = decode (wavOf (ramp, 44100.0, 32), error);
    ASSERT_NE (layer, nullptr);

    // Eight seconds at 44100 Hz.
    ASSERT_EQ (layer->buffer.getNumSamples(), 352800);
    // The first sample, -0.5, is the largest in magnitude, so it sets the gain: 0.95 / 0.5 = 1.9.
    // A cut that kept a later stretch of the file would start from another value.
    const float gain = layer->buffer.getSample (0, 0) / ramp.getSample (0, 0);
    EXPECT_NEAR (gain, 0.95f / 0.5f, 1e-4f);
    // Sample 352799 of the ramp is close to 0.3, so it comes out near 0.57.
    EXPECT_NEAR (layer->buffer.getSample (0, 352799), ramp.getSample (0, 352799) * gain, 1e-5f);
}

TEST (SampleDecoding, MixesStereoToMonoBeforeNormalising)
{
    auto stereo = makeSine (2, 4800, 48000.0, 500.0, 1.0f);
    // With the right channel silent the mix peaks at 0.5 and is scaled by 1.9, so each result is
    // 0.95 times the left sample. Normalising before the mix would leave the peak at about 0.475.
    stereo.clear (1, 0, stereo.getNumSamples());

    juce::String error;
    const auto layer = decode (wavOf (stereo, 48000.0, 24), error);
    ASSERT_NE (layer, nullptr);

    EXPECT_EQ (layer->buffer.getNumChannels(), 1);
    EXPECT_NEAR (peakOf (*layer), 0.95f, 1e-6f);
    // (L + R) / 2 keeps the left channel's shape.
    for (int i : { 7, 123, 2999 })
        EXPECT_NEAR (layer->buffer.getSample (0, i), 0.95f * stereo.getSample (0, i), 1e-4f) << i;
}

TEST (SampleDecoding, LeavesSilenceAndNearSilenceUnscaled)
{
    juce::AudioBuffer<float> silence (1, 44100);
    silence.clear();

    juce::String error;
    const auto silent = decode (wavOf (silence, 44100.0), error);
    ASSERT_NE (silent, nullptr);
    EXPECT_EQ (silent->buffer.getNumSamples(), 44100);
    // Exactly zero: a gain worked out from a peak of zero would have filled the layer with
    // infinities or NaNs.
    EXPECT_EQ (peakOf (*silent), 0.0f);

    // Stored as 32-bit float because the 16-bit step, about 0.00003, is larger than this signal
    // and would round it to silence.
    const auto quiet = decode (wavOf (makeSine (1, 4410, 44100.0, 100.0, 0.000005f), 44100.0, 32), error);
    ASSERT_NE (quiet, nullptr);
    EXPECT_NEAR (peakOf (*quiet), 0.000005f, 1e-7f);
}

TEST (SampleDecoding, NeedsSixteenFrames)
{
    juce::String error;
    // 15 and 16 frames lie on either side of the shortest length accepted.
    EXPECT_EQ (decode (wavOf (makeSine (1, 15, 44100.0, 1000.0, 0.5f), 44100.0), error), nullptr);
    EXPECT_EQ (error, empty);

    // Emptied so that the last check speaks for the successful decode and not for the refusal
    // before it.
    error.clear();
    const auto layer = decode (wavOf (makeSine (1, 16, 44100.0, 1000.0, 0.5f), 44100.0), error);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->buffer.getNumSamples(), 16);
    EXPECT_TRUE (error.isEmpty());
}

TEST (SampleDecoding, TurnsNonFiniteFloatSamplesIntoSilence)
{
    auto audio = makeSine (1, 1000, 44100.0, 441.0, 0.25f);
    // Only a float file can carry these values, hence the 32 bits below.
    audio.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (0, 20, std::numeric_limits<float>::infinity());
    audio.setSample (0, 30, -std::numeric_limits<float>::infinity());

    juce::String error;
    const auto layer = decode (wavOf (audio, 44100.0, 32), error);
    ASSERT_NE (layer, nullptr);

    for (int i = 0; i < layer->buffer.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (layer->buffer.getSample (0, i))) << i;

    EXPECT_EQ (layer->buffer.getSample (0, 10), 0.0f);
    // The bad samples must be gone before the peak is measured. An infinite peak would give a gain
    // of zero and silence the layer; here the sound samples peak at 0.25 and are scaled by 3.8.
    EXPECT_NEAR (peakOf (*layer), 0.95f, 1e-6f);
}

//==================================================================================================
// Hand-made files: what a truncated download, a broken exporter or a hostile project holds.

void appendLE (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    // Lowest byte first: the value 0x1234 in two bytes becomes 34 12.
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((value >> (8 * i)) & 0xff));
}

// Builds a WAV file with a 44-byte header and noise as its audio. No field is checked, and the
// claimed data length is separate from the bytes really written, so a case can make the header
// contradict the content.
juce::MemoryBlock craftWav (int formatTag, juce::uint32 channels, juce::uint32 rate, int bits,
                            juce::uint32 claimedDataBytes, int actualDataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows its own eight bytes: 36 more bytes of header plus the
    // data.
    appendLE (out, 36 + (juce::uint32) actualDataBytes, 4);
    out.write ("WAVEfmt ", 8);
    appendLE (out, 16, 4);
    appendLE (out, (juce::uint32) formatTag, 2);
    appendLE (out, channels, 2);
    appendLE (out, rate, 4);
    // Unsigned arithmetic, so an absurd rate wraps round instead of being undefined behaviour.
    appendLE (out, rate * channels * (juce::uint32) bits / 8, 4);
    // Two bytes are written, so a large frame size loses its upper bits: 65535 channels of 16 bits
    // make 131070, which is stored as 65534.
    appendLE (out, channels * (juce::uint32) bits / 8, 2);
    appendLE (out, (juce::uint32) bits, 2);
    out.write ("data", 4);
    appendLE (out, claimedDataBytes, 4);

    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (42);
    for (int i = 0; i < actualDataBytes; ++i)
        out.writeByte ((char) random.nextInt (256));

    return out.getMemoryBlock();
}

// Works on its own copy, so the caller's block stays whole. A size beyond the end leaves the bytes
// as they are.
juce::MemoryBlock truncated (juce::MemoryBlock bytes, size_t size)
{
    bytes.setSize (std::min (size, bytes.getSize()));
    return bytes;
}

juce::MemoryBlock randomBytes (int size)
{
    juce::MemoryBlock bytes ((size_t) size);
    juce::Random (7).fillBitsRandomly (bytes.getData(), bytes.getSize());
    return bytes;
}

juce::MemoryBlock textBytes()
{
    const juce::String text = juce::String::repeatedString ("kick drum notes: four on the floor, tuned to F.\n", 40);
    // The block copies the text, so it outlives the local string.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

struct HostileCase
{
    const char* label;
    // A function rather than a finished block, so that encoding and fixture reading wait until the
    // case runs instead of happening while the tests are registered.
    std::function<juce::MemoryBlock()> bytes;
    juce::String expectedError;   // empty: may be accepted, within bounds
};

void PrintTo (const HostileCase& c, std::ostream* os) { *os << c.label; }

class HostileSampleFiles : public ::testing::TestWithParam<HostileCase> {};

// A case with an expected error must produce exactly that one. For the others the decoder may
// accept or refuse, since a damaged file can still hold usable audio, but a refusal needs one of
// the two known messages and a layer has to respect the limits at the end.
TEST_P (HostileSampleFiles, AreRefusedOrDecodedWithinBounds)
{
    const auto& c = GetParam();
    const auto bytes = c.bytes();

    juce::String error;
    const auto layer = decode (bytes, error);

    if (c.expectedError.isNotEmpty())
    {
        EXPECT_EQ (layer, nullptr);
        EXPECT_EQ (error, c.expectedError);
        return;
    }

    if (layer == nullptr)
    {
        EXPECT_TRUE (error == unreadable || error == empty) << error;
        return;
    }

    EXPECT_GT (layer->sampleRate, 0.0);
    EXPECT_LE (layer->sampleRate, 384000.0);
    EXPECT_GE (layer->buffer.getNumSamples(), 16);
    // Eight seconds at the rate the layer claims, the same cut as for ordinary files.
    EXPECT_LE (layer->buffer.getNumSamples(), (int) (layer->sampleRate * 8.0));
    // Only an upper bound, because near-silent audio stays unscaled and may peak far lower.
    EXPECT_LE (peakOf (*layer), 0.95f + 1e-6f);
}

// Kept at namespace scope so that the captureless lambdas in the table can call them.
const auto flacTone = [] { return test::encodeAudio (AudioFileKind::flac, makeSine (2, 8000, 44100.0, 300.0, 0.5f), 44100.0, 16); };
const auto oggTone = [] { return test::encodeAudio (AudioFileKind::ogg, makeSine (2, 8000, 44100.0, 300.0, 0.5f), 44100.0, 16); };

INSTANTIATE_TEST_SUITE_P (
    Hostile, HostileSampleFiles,
    ::testing::Values (
        HostileCase { "NoBytes", [] { return juce::MemoryBlock(); }, unreadable },
        HostileCase { "Text", textBytes, unreadable },
        // JUCE's MP3 reader alone would take these for 24 kHz stereo audio.
        HostileCase { "RandomBytes", [] { return randomBytes (4096); }, unreadable },
        HostileCase { "Id3TagOverRandomBytes", [] {
            auto bytes = randomBytes (4096);
            // An ID3 header announcing a 16-byte tag. The length of 10 is given because the
            // literal contains zero bytes, where a string copy would stop. After the tag there is
            // still only noise.
            std::memcpy (bytes.getData(), "ID3\x03\x00\x00\x00\x00\x00\x10", 10);
            return bytes; }, unreadable },
        HostileCase { "ZeroRate", [] { return craftWav (1, 1, 0, 16, 2000, 2000); }, unreadable },
        HostileCase { "AbsurdRate", [] { return craftWav (1, 1, 2000000000u, 16, 2000, 2000); }, unreadable },
        HostileCase { "ZeroChannels", [] { return craftWav (1, 0, 44100, 16, 2000, 2000); }, unreadable },
        // Without a bound, JUCE's WAV reader would spin forever on frames this wide.
        HostileCase { "HugeChannelCount", [] { return craftWav (1, 65535, 44100, 16, 262140, 262140); }, unreadable },
        HostileCase { "DataLengthBeyondTheFile", [] { return craftWav (1, 2, 48000, 16, 0xfffffff0u, 400); }, {} },
        HostileCase { "FloatWavOfRandomBits", [] { return craftWav (3, 1, 44100, 32, 4000, 4000); }, {} },
        // JUCE's WAV reader would take it and decode silence.
        HostileCase { "OddBitDepth", [] { return craftWav (1, 1, 44100, 12, 3000, 3000); }, unreadable },
        HostileCase { "HeaderOnly", [] { return craftWav (1, 1, 44100, 16, 0, 0); }, empty },
        HostileCase { "TruncatedFlac", [] { return truncated (flacTone(), 60); }, {} },
        HostileCase { "HalfAFlac", [] { auto b = flacTone(); return truncated (b, b.getSize() / 2); }, {} },
        HostileCase { "TruncatedOgg", [] { return truncated (oggTone(), 200); }, {} },
        HostileCase { "HalfAnOgg", [] { auto b = oggTone(); return truncated (b, b.getSize() / 2); }, {} },
        // Made JUCE's own MP3 decoder write past the end of its arrays.
        HostileCase { "DamagedLayer3Frame", [] { return test::fixtureBytes ("damaged-layer3-frame.mp3"); }, {} },
        // A second stream header inside the audio made JUCE's FLAC reader switch to 438 459 Hz.
        HostileCase { "FlacThatChangesItsRateMidway", [] { return test::fixtureBytes ("flac-rate-changes-midway.flac"); }, unreadable },
        HostileCase { "HalfAnMp3", [] { auto b = test::fixtureBytes ("tone-1khz-stereo-48k-untagged.mp3"); return truncated (b, b.getSize() / 2); }, {} }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST (MpegAudioSniffer, TellsMpegAudioFromEverythingElse)
{
    const auto tagged = test::fixtureBytes ("tone-440hz-mono-44k1.mp3");
    const auto untagged = test::fixtureBytes ("tone-1khz-stereo-48k-untagged.mp3");
    // Real frames that begin only after 3000 bytes of noise must still be found.
    auto junkAhead = randomBytes (3000);
    junkAhead.append (untagged.getData(), untagged.getSize());
    // An MPEG frame starts with a run of set bits, so this block seems to start a frame at every
    // byte, although the rest of such a header is invalid.
    juce::MemoryBlock allOnes (4096);
    allOnes.fillWith (0xff);
    auto tagOverText = textBytes();
    // The tag alone must not be enough: text follows it where the first frame should be.
    std::memcpy (tagOverText.getData(), "ID3\x04\x00\x00\x00\x00\x00\x20", 10);

    const std::pair<const char*, juce::MemoryBlock> mpeg[] = {
        { "ID3 tag then frames", tagged }, { "bare frames", untagged }, { "junk before the frames", junkAhead },
        { "the first frames only", truncated (untagged, 1400) },
    };
    // Six bytes reach just past one four-byte header, too little to show that a frame really
    // follows.
    const std::pair<const char*, juce::MemoryBlock> other[] = {
        { "random bytes", randomBytes (4096) }, { "all ones", allOnes }, { "text", textBytes() },
        { "ID3 tag over text", tagOverText }, { "WAV", wavOf (makeSine (1, 2000, 44100.0, 500.0, 0.5f), 44100.0) },
        { "one frame header", truncated (untagged, 6) },
    };

    for (const auto& [label, bytes] : mpeg)
        EXPECT_TRUE (looksLikeMpegAudio (bytes.getData(), bytes.getSize())) << label;
    for (const auto& [label, bytes] : other)
        EXPECT_FALSE (looksLikeMpegAudio (bytes.getData(), bytes.getSize())) << label;
}

//==================================================================================================
// The processor's side: what loading and clearing do to the published layer and its bookkeeping.

class SampleLayer : public ::testing::Test
{
protected:
    juce::MemoryBlock toneFile (int frames = 2000, double rate = 44100.0) const
    {
        return wavOf (makeSine (1, frames, rate, 1000.0, 0.5f), rate);
    }

    // Takes the route of a user's file: decoding, publishing the layer and keeping the file. On
    // failure it returns false with the reason in `error`.
    bool load (const juce::MemoryBlock& bytes, const juce::String& name, juce::String& error)
    {
        return processor.layerSampleFile (bytes, name, error);
    }

    ThudwellProcessor processor;
};

TEST_F (SampleLayer, LayeringPublishesTheLayerAndKeepsTheFileToSave)
{
    juce::String error;
    const auto file = toneFile();
    ASSERT_TRUE (load (file, "kick.mp3", error));

    const auto layer = processor.engine.getSample();
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->name, "kick.mp3");
    EXPECT_EQ (layer->buffer.getNumSamples(), 2000);
    EXPECT_EQ (processor.getSampleFile().name, "kick.mp3");
    // The original file is kept byte for byte, not the decoded and normalised audio.
    EXPECT_EQ (processor.getSampleFile().bytes, file);
}

TEST_F (SampleLayer, AFailedLoadKeepsTheCurrentLayerAndItsFile)
{
    juce::String error;
    const auto file = toneFile();
    ASSERT_TRUE (load (file, "first", error));
    // Holding the pointer lets the end of the test check that the very same layer is still
    // published, not an equal copy decoded anew.
    const auto before = processor.engine.getSample();

    const auto text = textBytes();
    EXPECT_FALSE (load (text, "notes.wav", error));
    EXPECT_EQ (error, unreadable);

    EXPECT_FALSE (load (toneFile (15), "tiny", error));
    // The second refusal replaces the message of the first.
    EXPECT_EQ (error, empty);

    EXPECT_EQ (processor.engine.getSample(), before);
    EXPECT_EQ (processor.getSampleFile().name, "first");
    EXPECT_EQ (processor.getSampleFile().bytes, file);
}

TEST_F (SampleLayer, AReplacedLayerIsFreedAtOnceWhileNoRenderRuns)
{
    juce::String error;
    // A weak pointer watches the layer without keeping it alive. It starts out empty and therefore
    // expired, so the check in the first round passes with nothing replaced yet.
    std::weak_ptr<const SampleData> previous;

    for (int i = 1; i <= 6; ++i)
    {
        ASSERT_TRUE (load (toneFile (100 * i), "layer " + juce::String (i), error));
        EXPECT_TRUE (previous.expired()) << "layer " << i - 1 << " outlived its replacement";
        previous = processor.engine.getSample();
    }

    EXPECT_EQ (processor.engine.getSample()->name, "layer 6");
}

TEST_F (SampleLayer, RemovingFreesTheLayerAndForgetsTheFile)
{
    juce::String error;
    ASSERT_TRUE (load (toneFile(), "kick", error));
    // Weak, so that the test itself does not keep the removed layer alive.
    const std::weak_ptr<const SampleData> layer = processor.engine.getSample();

    processor.removeSampleLayer();
    EXPECT_EQ (processor.engine.getSample(), nullptr);
    EXPECT_TRUE (layer.expired());
    EXPECT_TRUE (processor.getSampleFile().bytes.isEmpty());
    EXPECT_TRUE (processor.getSampleFile().name.isEmpty());

    // Again, with nothing left to remove.
    processor.removeSampleLayer();
    EXPECT_EQ (processor.engine.getSample(), nullptr);
    EXPECT_TRUE (processor.getSampleFile().bytes.isEmpty());
    EXPECT_TRUE (processor.getSampleFile().name.isEmpty());
}

// Renders one sample-only kick at 48 kHz and measures the pitch it plays.
double playedFrequency (std::shared_ptr<const SampleData> layer)
{
    auto engine = test::preparedEngine (48000.0);
    engine->setSample (std::move (layer));

    auto s = test::cleanSettings();
    // With body and sub at zero the sample is what is left to measure.
    s.body_level = 0.0f;
    s.sub_level = 0.0f;
    s.smp_level = 1.0f;

    const auto out = test::render (*engine, s, { { 0 } }, 24000);
    // Half a second is rendered and measured from 0.05 to 0.45 s, away from the start and the end.
    return test::zeroCrossingFrequency (out.left, 48000.0, 2400, 21600);
}

TEST (SampleLayerPlayback, A96kFileKeepsItsRateAndPlaysInTuneAt48k)
{
    juce::String error;
    const auto layer = decode (wavOf (makeSine (1, 96000, 96000.0, 1000.0, 0.5f), 96000.0), error);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->sampleRate, 96000.0);
    EXPECT_EQ (layer->buffer.getNumSamples(), 96000);

    // An engine that ignored the layer's rate would step through it one sample at a time and play
    // 500 Hz.
    EXPECT_NEAR (playedFrequency (layer), 1000.0, 2.0);
}

//==================================================================================================
// Layers replaced while the audio thread plays them are freed on the loading thread only.

TEST (SampleLayerThreads, TheAudioThreadNeverFreesALayer)
{
    ThudwellProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // Written by the audio thread and read inside the deleters, which may run on either thread,
    // hence atomic.
    std::atomic<std::thread::id> audioThreadId {};
    std::atomic<int> freedOnAudioThread { 0 }, freed { 0 };

    std::thread audio ([&] {
        audioThreadId = std::this_thread::get_id();
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (running)
        {
            midi.clear();
            // A kick in each block makes the engine go back to the layer again and again while it
            // is being replaced.
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // One finished block proves that the audio thread has stored its id. Without this wait a
    // deleter could compare against an empty id and miss a wrong free.
    while (blocks < 1)
        std::this_thread::yield();

    const auto tone = makeSine (1, 4800, 48000.0, 700.0, 0.9f);
    const auto file = wavOf (tone, 48000.0);

    // Even rounds publish a layer with a counting deleter, odd rounds go through a real load. Each
    // counted layer is thus replaced by the ordinary path, and 100 of them are made in all.
    for (int i = 0; i < 200; ++i)
    {
        if (i % 2 == 0)
        {
            // A layer whose deleter reports the freeing thread, handed over as a load does.
            auto* data = new SampleData { tone, 48000.0, "counted" };
            std::shared_ptr<const SampleData> layer (data, [&] (const SampleData* d) {
                if (std::this_thread::get_id() == audioThreadId.load())
                    ++freedOnAudioThread;
                ++freed;
                delete d;
            });
            SampleLayerProbe::publish (processor, std::move (layer));
        }
        else
        {
            juce::String error;
            ASSERT_TRUE (processor.layerSampleFile (file, "loaded", error));
        }

        // Let the audio thread start at least one block on the new layer.
        for (const int seen = blocks.load(); blocks.load() < seen + 2;)
            std::this_thread::yield();
    }

    running = false;
    audio.join();

    // Shows that the deleters did run, as otherwise the zero below would prove nothing. The margin
    // under 100 leaves room for layers not yet released.
    EXPECT_GT (freed.load(), 90);
    EXPECT_EQ (freedOnAudioThread.load(), 0);
}

//==================================================================================================
// A host restoring states with tiny samples in a tight loop replaces the layer many times while
// one block renders. A layer must outlive every render that may have picked it up, however many
// newer layers have replaced it meanwhile.

TEST (SampleRetireThreads, NoLayerIsFreedWhileARenderMayStillReadIt)
{
    // The cap of 32 bounds the memory: at most 200 * 32 = 6400 replaced layers of 1024 samples end
    // up in the graveyard.
    constexpr int blockSize = 1024, blocks = 200, maxLoadsPerBlock = 32;

    // Every layer holds the same audio, so a correct engine renders exactly what it renders
    // with one layer; a freed layer is overwritten with silence before it goes to a graveyard (not
    // released, so a late read stays defined and shows in the output instead).
    juce::AudioBuffer<float> audio (1, blockSize);
    // The values stay between 0.1 and 0.9 and never touch zero, so a layer that has been silenced
    // differs from a live one at each sample.
    for (int i = 0; i < blockSize; ++i)
        audio.setSample (0, i, 0.5f + 0.4f * std::sin ((float) i * 0.05f));

    std::mutex graveyardLock;
    std::vector<std::unique_ptr<SampleData>> graveyard;
    std::atomic<int> freed { 0 };

    const auto makeLayer = [&] {
        std::shared_ptr<const SampleData> layer (new SampleData { audio, 48000.0, "tiny" }, [&] (const SampleData* d) {
            // Casting const away is allowed because the object was created non-const. The deleter
            // takes ownership and hands it to the graveyard instead of deleting it.
            auto* dead = const_cast<SampleData*> (d);
            dead->buffer.clear();
            // Layers may be released by different threads, so the shared vector needs the lock.
            const std::scoped_lock lock (graveyardLock);
            graveyard.emplace_back (dead);
            ++freed;
        });
        return layer;
    };

    const auto renderBlock = [] (ThudwellProcessor& p, juce::AudioBuffer<float>& buffer) {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
        p.processBlock (buffer, midi);
    };

    std::vector<juce::AudioBuffer<float>> expected;
    {
        // Renders the same notes in the same block sizes with a single layer, so block b here is
        // the model for block b later, sounding tails included. Its layer is freed when this scope
        // closes, which adds one to `freed`.
        ThudwellProcessor reference;
        reference.prepareToPlay (48000.0, blockSize);
        reference.engine.setSample (makeLayer());
        for (int b = 0; b < blocks; ++b)
            renderBlock (reference, expected.emplace_back (2, blockSize));
    }

    ThudwellProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    SampleLayerProbe::publish (processor, makeLayer());

    // While a block renders, `started` is one ahead of `finished`; between blocks they are equal.
    // The loading loop uses this to aim its replacements at a running render.
    std::atomic<int> started { 0 }, finished { 0 }, differingBlocks { 0 };

    std::thread render ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            // Raised before the render and `finished` after it, so the loader may count a block as
            // running slightly too long but never misses part of it.
            ++started;
            renderBlock (processor, buffer);
            ++finished;

            for (int ch = 0; ch < 2; ++ch)
                if (! std::equal (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize,
                                  expected[(size_t) b].getReadPointer (ch)))
                {
                    // Counts blocks rather than channels, which is why the loop stops at the first
                    // channel that differs.
                    ++differingBlocks;
                    break;
                }
        }
    });

    // Replace the layer as fast as possible while each block renders (bounded, so the parked
    // layers stay few), the way a load does it.
    int replacedDuringRenders = 0, rendersOutpaced = 0;
    while (finished.load() < blocks)
    {
        const int block = started.load();
        // The latest block has already finished, so there is no render to race yet.
        if (block == finished.load())
            continue;

        int n = 0;
        // Publishes until this block is done or the cap is reached.
        for (; n < maxLoadsPerBlock && finished.load() < block; ++n)
        {
            SampleLayerProbe::publish (processor, makeLayer());
        }
        replacedDuringRenders += n;
        rendersOutpaced += n > 4 ? 1 : 0;
        // Waits for the next block, so that a slow one does not get a second batch beyond the cap.
        // The check on `finished` ends the wait after the last block, when `started` no longer
        // moves.
        while (started.load() == block && finished.load() < blocks)
            std::this_thread::yield();
    }
    render.join();

    EXPECT_EQ (differingBlocks.load(), 0) << "a render read a layer after it was freed";
    // Guards against an empty success: if the loader had never got more than four replacements
    // into one block, matching output would say little.
    EXPECT_GT (rendersOutpaced, 0) << "no render saw several replacements";

    // With audio stopped, the next replacement releases everything parked and the layer it
    // replaces: only the published layer remains. The voice table worker may still be rendering
    // a table from the layer of the last block: it lets that layer go as the table is done.
    SampleLayerProbe::publish (processor, makeLayer());
    // One layer from the reference, plus all those published here (the first, the replacements and
    // the last), less the one still in place. With 500 replacements that is 1 + 500 + 2 - 1 = 502.
    const int expectedFreed = 1 + replacedDuringRenders + 2 - 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (freed.load() < expectedFreed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // An exact match: a lower count means that a layer was kept, a higher one that the published
    // layer went too.
    EXPECT_EQ (freed.load(), expectedFreed);
}

} // namespace
} // namespace tw
