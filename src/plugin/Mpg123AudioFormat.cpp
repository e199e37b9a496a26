/*
 * Lets JUCE read MPEG audio through libmpg123. createReaderFor builds an Mpg123Reader, whose
 * constructor connects the decoder to the JUCE stream, fixes the output to 32-bit float and
 * measures the length; if a step fails, the reader stays unopened and is discarded. readSamples
 * then decodes interleaved chunks and spreads them over JUCE's separate channel buffers. The
 * decoder handle, the stream and the position counter are one shared state that each read moves
 * forward, so a reader serves one caller at a time.
 */
#include "plugin/Mpg123AudioFormat.h"

#include <mpg123.h>

#include <cstdio>
#include <limits>
#include <vector>

namespace tw
{
namespace
{

// Not "MP3 file": that name belongs to JUCE's own reader, registered beside this one.
const char* const mpegFormatName = "MPEG audio file";

// The decoder pulls its bytes through these, straight from the JUCE stream.
mpg123_ssize_t readFromStream (void* handle, void* buffer, size_t bytes)
{
    // InputStream::read takes an int count, so larger requests are cut to the int maximum; a short
    // read is a valid answer to the decoder.
    auto* stream = static_cast<juce::InputStream*> (handle);
    const auto wanted = (int) std::min (bytes, (size_t) std::numeric_limits<int>::max());
    return (mpg123_ssize_t) stream->read (buffer, wanted);
}

// Follows the lseek contract: it returns the new absolute position, or -1 on failure. An offset of
// -128 with SEEK_END on a 1000-byte stream goes to byte 872.
off_t seekInStream (void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    juce::int64 target = offset;

    if (whence == SEEK_CUR)
        target += stream->getPosition();
    else if (whence == SEEK_END)
        target += stream->getTotalLength();
    else if (whence != SEEK_SET)
        return -1;

    if (target < 0 || ! stream->setPosition (target))
        return -1;

    return (off_t) stream->getPosition();
}

class Mpg123Reader : public juce::AudioFormatReader
{
public:
    // The base class takes the stream as input. Each early return leaves opened false, which is
    // how createReaderFor learns of a failure, as a constructor has no return value.
    explicit Mpg123Reader (juce::InputStream* source) : juce::AudioFormatReader (source, mpegFormatName)
    {
        int error = MPG123_OK;
        handle = mpg123_new (nullptr, &error);

        if (handle == nullptr)
            return;

        // Float output at whatever rate and channel count the stream has; no console output.
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Clears the decoder's list of accepted output formats, so that only the float formats
        // added below remain and it cannot choose an integer encoding.
        mpg123_format_none (handle);

        const long* rates = nullptr;
        size_t numRates = 0;
        mpg123_rates (&rates, &numRates);

        for (size_t i = 0; i < numRates; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        // The callbacks have to be installed before the handle is opened, because opening already
        // reads from the stream. No cleanup callback is given, since the base class owns the
        // stream.
        if (mpg123_replace_reader_handle (handle, readFromStream, seekInStream, nullptr) != MPG123_OK
            || mpg123_open_handle (handle, input) != MPG123_OK)
            return;

        long rate = 0;
        int channels = 0, encoding = 0;

        if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK
            || encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2 || rate <= 0)
            return;

        // An exact length needs one pass over the frame headers (no decoding).
        if (mpg123_scan (handle) != MPG123_OK)
            return;

        const auto length = mpg123_length (handle);

        if (length <= 0)
            return;

        // The public reader fields are filled only after all checks have passed. The length counts
        // frames, not single values: one second of 44.1 kHz stereo is 44100.
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = (juce::int64) length;
        interleaved.resize ((size_t) chunkFrames * (size_t) channels);
        opened = true;
    }

    ~Mpg123Reader() override
    {
        // Runs before the base class destructor deletes the stream, so the decoder is closed while
        // its stream still exists.
        if (handle != nullptr)
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    }

    bool isOpen() const noexcept { return opened; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Silences what lies past the end and lowers numSamples to match: with 1000 samples in the
        // file, a request for 200 from 900 leaves 100 to decode. A start beyond the end makes it
        // negative, hence the <= 0 test.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        // Consecutive reads continue where the decoder stands; only a jump pays for a seek.
        if (startSampleInFile != position)
        {
            if (mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET) < 0)
                return clearRest (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);

            position = startSampleInFile;
        }

        const int channels = (int) numChannels;

        while (numSamples > 0)
        {
            const int wanted = std::min (numSamples, chunkFrames);
            size_t bytesDone = 0;
            // The size is in bytes: a full stereo chunk is 4096 * 2 * 4 = 32768, exactly what
            // interleaved holds. bytesDone can be smaller, so the steps below go by the frames
            // delivered.
            const int result = mpg123_read (handle, interleaved.data(), (size_t) (wanted * channels) * sizeof (float), &bytesDone);
            const int frames = (int) (bytesDone / (sizeof (float) * (size_t) channels));

            for (int ch = 0; ch < std::min (channels, numDestChannels); ++ch)
            {
                if (destChannels[ch] == nullptr)
                    continue;

                // JUCE passes int pointers even for float data; usesFloatingPointData tells it
                // that the slots hold float bits.
                auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer;
                for (int i = 0; i < frames; ++i)
                    dest[i] = interleaved[(size_t) (i * channels + ch)];
            }

            position += frames;
            startOffsetInDestBuffer += frames;
            numSamples -= frames;

            // A stream that changes its rate or channel count midway is not one layer of audio.
            if (result == MPG123_NEW_FORMAT && ! formatUnchanged())
                return clearRest (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);

            // A new-format result may come with no frames and the loop goes on, but any other
            // empty result would repeat forever, so it ends the read. Reaching the end early
            // counts as success with silence behind it; an error returns false.
            if (result == MPG123_DONE || (frames == 0 && result != MPG123_NEW_FORMAT))
            {
                clearRest (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return result == MPG123_DONE;
            }
        }

        return true;
    }

private:
    static constexpr int chunkFrames = 4096;

    bool formatUnchanged()
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat (handle, &rate, &channels, &encoding) == MPG123_OK
            && (double) rate == sampleRate && channels == (int) numChannels && encoding == MPG123_ENC_FLOAT_32;
    }

    // Zero bits mean 0.0f as well as integer 0, so this suits float slots. The constant false lets
    // a failing read clear and return in one statement.
    static bool clearRest (int* const* destChannels, int numDestChannels, int offset, int numSamples)
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr && numSamples > 0)
                juce::zeromem (destChannels[ch] + offset, (size_t) numSamples * sizeof (int));

        return false;
    }

    mpg123_handle* handle = nullptr;
    bool opened = false;
    // The next frame the decoder will deliver; it must advance with every decoded frame or the
    // seek test in readSamples goes wrong.
    juce::int64 position = 0;
    std::vector<float> interleaved;
};

} // namespace

Mpg123AudioFormat::Mpg123AudioFormat() : juce::AudioFormat (mpegFormatName, ".mp3 .mp2 .mp1") {}

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths() { return {}; }

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<Mpg123Reader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    // The base class destructor deletes input, so it is detached here when the caller wants to
    // keep the stream after a failure.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* Mpg123AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                             const juce::StringPairArray&, int)
{
    return nullptr;
}

} // namespace tw
