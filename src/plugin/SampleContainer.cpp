#include "plugin/SampleContainer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace tw
{
namespace
{

std::uint32_t le32 (const char* p) { return juce::ByteOrder::littleEndianInt (p); }
std::uint16_t le16 (const char* p) { return juce::ByteOrder::littleEndianShort (p); }
std::uint32_t be32 (const char* p) { return juce::ByteOrder::bigEndianInt (p); }
std::uint16_t be16 (const char* p) { return juce::ByteOrder::bigEndianShort (p); }

bool isId (const char* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

// A chunk as the file lays it out: its body starts at `body` and holds `length` bytes, which
// the walk has checked the file holds.
struct Chunk
{
    std::size_t body = 0, length = 0;
    bool found = false;
};

// Counts in a header that fit what a layer can use.
bool plausible (unsigned int channels, std::uint32_t sampleRate, bool checkRate)
{
    return channels >= 1 && channels <= SampleContainer::maxChannels
        && (! checkRate || (sampleRate >= 1 && sampleRate <= SampleContainer::maxSampleRate));
}

// Walks a file's chunks from byte 12 to `end`, each checked against the file: the first chunk
// named formatId, the first named audioId (cut to what the file holds: a recording cut short
// keeps the frames it has), and every other chunk that fits, for onOther. A chunk longer than
// the file ends the walk: nothing after it can be trusted.
template <typename AudioLength, typename OnOther>
void walkChunks (const char* bytes, std::size_t end, bool bigEndian, const char* formatId, const char* audioId,
                 Chunk& format, Chunk& audio, AudioLength&& audioLength, OnOther&& onOther)
{
    for (std::size_t pos = 12; pos + 8 <= end;)
    {
        const char* id = bytes + pos;
        const std::size_t body = pos + 8;
        const std::uint64_t claimed = bigEndian ? be32 (id + 4) : le32 (id + 4);
        const auto room = end - body;

        if (isId (id, audioId))
        {
            const std::uint64_t length = audioLength (claimed);
            if (! audio.found)
                audio = { body, (std::size_t) std::min<std::uint64_t> (length, room), true };
            if (length > room)
                return;
        }
        else if (claimed > room)
        {
            return;
        }
        else if (isId (id, formatId) && ! format.found)
        {
            format = { body, (std::size_t) claimed, true };
        }
        else
        {
            onOther (id, body, claimed);
        }

        pos = body + (std::size_t) claimed + (claimed & 1);
    }
}

void appendLe32 (juce::MemoryOutputStream& out, std::size_t v) { out.writeInt ((int) (std::uint32_t) v); }
void appendBe32 (juce::MemoryOutputStream& out, std::size_t v) { out.writeIntBigEndian ((int) (std::uint32_t) v); }

// A stream over the rebuilt header followed by the audio, read in place.
class TwoPartStream final : public juce::InputStream
{
public:
    TwoPartStream (const juce::MemoryBlock& head, const char* tail, std::size_t tailSize)
        : first (static_cast<const char*> (head.getData())), firstSize (head.getSize()), second (tail), secondSize (tailSize) {}

    juce::int64 getTotalLength() override { return (juce::int64) (firstSize + secondSize); }
    bool isExhausted() override { return position >= firstSize + secondSize; }
    juce::int64 getPosition() override { return (juce::int64) position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = (std::size_t) juce::jlimit<juce::int64> (0, getTotalLength(), newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        auto* out = static_cast<char*> (destination);
        std::size_t done = 0;
        const auto wanted = (std::size_t) std::max (0, maxBytes);

        while (done < wanted && ! isExhausted())
        {
            const bool inFirst = position < firstSize;
            const auto offset = inFirst ? position : position - firstSize;
            const auto available = (inFirst ? firstSize : secondSize) - offset;
            const auto n = std::min (wanted - done, available);
            std::memcpy (out + done, (inFirst ? first : second) + offset, n);
            done += n;
            position += n;
        }

        return (int) done;
    }

private:
    const char* first;
    std::size_t firstSize;
    const char* second;
    std::size_t secondSize;
    std::size_t position = 0;
};

} // namespace

SampleContainer::SampleContainer (const void* data, std::size_t sizeInBytes)
    : bytes (static_cast<const char*> (data)), size (data == nullptr ? 0 : sizeInBytes)
{
    if (size < 12)
        return;

    if ((isId (bytes, "RIFF") || isId (bytes, "RF64")) && isId (bytes + 8, "WAVE"))
        readWave (isId (bytes, "RF64"));
    else if (isId (bytes, "FORM") && (isId (bytes + 8, "AIFF") || isId (bytes + 8, "AIFC")))
        readAiff();
}

void SampleContainer::readWave (bool rf64)
{
    stripped = true;
    usable = false;

    const auto declaredEnd = rf64 ? size : (std::size_t) std::min<std::uint64_t> (size, 8ull + le32 (bytes + 4));
    std::uint64_t rf64DataLength = 0;
    Chunk format, audioChunk;

    // RF64 keeps the real length of the audio in its ds64 chunk.
    walkChunks (bytes, declaredEnd, false, "fmt ", "data", format, audioChunk,
                [&] (std::uint64_t claimed) { return rf64 && claimed == 0xffffffffu ? rf64DataLength : claimed; },
                [&] (const char* id, std::size_t body, std::uint64_t claimed)
                {
                    if (rf64 && isId (id, "ds64") && claimed >= 28)
                        rf64DataLength = juce::ByteOrder::littleEndianInt64 (bytes + body + 8);
                });

    if (! format.found || ! audioChunk.found || format.length < 16)
        return;

    const char* f = bytes + format.body;
    if (! plausible (le16 (f + 2), le32 (f + 4), true))
        return;

    juce::MemoryBlock formatCopy (f, format.length);
    // WAVE_FORMAT_EXTENSIBLE: the speaker mask only names channels, and JUCE does not check it.
    if (le16 (f) == 0xfffe && format.length >= 24)
        std::memset (static_cast<char*> (formatCopy.getData()) + 20, 0, 4);

    audio = bytes + audioChunk.body;
    audioSize = std::min<std::size_t> (audioChunk.length, std::numeric_limits<std::uint32_t>::max() - 64 - format.length);

    juce::MemoryOutputStream out (header, false);
    out.write ("RIFF", 4);
    appendLe32 (out, 4 + 8 + format.length + (format.length & 1) + 8 + audioSize);
    out.write ("WAVEfmt ", 8);
    appendLe32 (out, format.length);
    out.write (formatCopy.getData(), formatCopy.getSize());
    if ((format.length & 1) != 0)
        out.writeByte (0);
    out.write ("data", 4);
    appendLe32 (out, audioSize);
    out.flush();
    usable = true;
}

void SampleContainer::readAiff()
{
    stripped = true;
    usable = false;

    const auto declaredEnd = (std::size_t) std::min<std::uint64_t> (size, 8ull + be32 (bytes + 4));
    Chunk common, sound;
    walkChunks (bytes, declaredEnd, true, "COMM", "SSND", common, sound,
                [] (std::uint64_t claimed) { return claimed; }, [] (const char*, std::size_t, std::uint64_t) {});

    if (! common.found || ! sound.found || common.length < 18 || sound.length < 8)
        return;

    const char* c = bytes + common.body;
    if (! plausible (be16 (c), 0, false))
        return;

    // The sound data starts `offset` bytes after the SSND chunk's two header fields.
    const auto offset = (std::uint64_t) be32 (bytes + sound.body);
    if (offset > sound.length - 8)
        return;

    audio = bytes + sound.body + 8 + offset;
    audioSize = std::min<std::size_t> ((std::size_t) (sound.length - 8 - offset), std::numeric_limits<std::uint32_t>::max() - 64 - common.length);

    juce::MemoryOutputStream out (header, false);
    out.write ("FORM", 4);
    appendBe32 (out, 4 + 8 + common.length + (common.length & 1) + 16 + audioSize);
    out.write (bytes + 8, 4);   // AIFF or AIFC
    out.write ("COMM", 4);
    appendBe32 (out, common.length);
    out.write (c, common.length);
    if ((common.length & 1) != 0)
        out.writeByte (0);
    out.write ("SSND", 4);
    appendBe32 (out, 8 + audioSize);
    appendBe32 (out, 0);   // offset
    appendBe32 (out, 0);   // block size
    out.flush();
    usable = true;
}

std::unique_ptr<juce::InputStream> SampleContainer::createStream() const
{
    if (! stripped)
        return std::make_unique<juce::MemoryInputStream> (bytes, size, false);

    return std::make_unique<TwoPartStream> (header, audio, audioSize);
}

} // namespace tw
