#include "plugin/MpegAudioSniffer.h"

#include <algorithm>
#include <cstdint>

namespace tw
{
namespace
{

// The decoder gives up looking for a frame this far past where it started, so a stream whose
// first frame lies further in is no use to it either.
constexpr std::size_t syncSearchLength = 32768;

// Frames that must follow one another before a stream counts as MPEG audio. A chain that ends
// exactly at the end of the data (a very short file) is accepted with fewer.
constexpr int framesNeeded = 3;

struct FrameHeader
{
    int version = 0;          // 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
    int layer = 0;            // 1, 2 or 3
    int sampleRateIndex = 0;
    std::size_t length = 0;   // whole frame in bytes, header included
};

std::uint32_t readBigEndian32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
}

// Decodes a frame header; false for anything the decoder cannot play (reserved fields and the
// rarely used free-format bitrate, which it does not support).
bool parseHeader (std::uint32_t h, FrameHeader& out) noexcept
{
    if ((h & 0xffe00000u) != 0xffe00000u)
        return false;

    const int versionBits = int ((h >> 19) & 3);
    const int layerBits = int ((h >> 17) & 3);
    const int bitrateIndex = int ((h >> 12) & 15);
    const int sampleRateIndex = int ((h >> 10) & 3);
    const int padding = int ((h >> 9) & 1);
    const int emphasis = int (h & 3);

    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15
        || sampleRateIndex == 3 || emphasis == 2)
        return false;

    static constexpr int bitratesMpeg1[3][15] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } };
    static constexpr int bitratesMpeg2[3][15] = {
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } };
    static constexpr int sampleRates[4][3] = {
        { 11025, 12000, 8000 }, { 0, 0, 0 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };

    out.version = versionBits;
    out.layer = 4 - layerBits;
    out.sampleRateIndex = sampleRateIndex;

    const bool mpeg1 = versionBits == 3;
    const long bitrate = 1000L * (mpeg1 ? bitratesMpeg1 : bitratesMpeg2)[out.layer - 1][bitrateIndex];
    const long rate = sampleRates[versionBits][sampleRateIndex];

    long length = 0;
    if (out.layer == 1)
        length = (12 * bitrate / rate + padding) * 4;
    else if (out.layer == 3 && ! mpeg1)
        length = 72 * bitrate / rate + padding;
    else
        length = 144 * bitrate / rate + padding;

    out.length = std::size_t (length);
    return out.length > 4;
}

bool sameStream (const FrameHeader& a, const FrameHeader& b) noexcept
{
    return a.version == b.version && a.layer == b.layer && a.sampleRateIndex == b.sampleRateIndex;
}

// Bytes taken by the ID3v2 tags at the start of the data (0 when there are none).
std::size_t id3TagsLength (const std::uint8_t* bytes, std::size_t size) noexcept
{
    std::size_t pos = 0;

    while (size - pos >= 10 && bytes[pos] == 'I' && bytes[pos + 1] == 'D' && bytes[pos + 2] == '3'
           && bytes[pos + 3] != 0xff && bytes[pos + 4] != 0xff
           && ((bytes[pos + 6] | bytes[pos + 7] | bytes[pos + 8] | bytes[pos + 9]) & 0x80) == 0)
    {
        const std::size_t body = (std::size_t (bytes[pos + 6]) << 21) | (std::size_t (bytes[pos + 7]) << 14)
                               | (std::size_t (bytes[pos + 8]) << 7) | std::size_t (bytes[pos + 9]);
        const std::size_t footer = (bytes[pos + 5] & 0x10) != 0 ? 10 : 0;
        const std::size_t tag = 10 + body + footer;

        if (tag > size - pos)
            return size;

        pos += tag;
    }

    return pos;
}

// The number of frames chained from `start` (each header where the previous frame ends, all of
// the same stream), capped at framesNeeded; reachedEnd tells whether the chain ended exactly at
// the end of the data or at an ID3v1 tag that closes it.
int chainedFrames (const std::uint8_t* bytes, std::size_t size, std::size_t start, bool& reachedEnd) noexcept
{
    FrameHeader first;
    if (! parseHeader (readBigEndian32 (bytes + start), first))
        return 0;

    int count = 0;
    std::size_t pos = start;
    FrameHeader frame = first;
    reachedEnd = false;

    for (;;)
    {
        ++count;
        if (count >= framesNeeded || frame.length > size - pos)
            return count;

        pos += frame.length;
        const std::size_t left = size - pos;

        if (left == 0 || (left == 128 && bytes[pos] == 'T' && bytes[pos + 1] == 'A' && bytes[pos + 2] == 'G'))
        {
            reachedEnd = true;
            return count;
        }

        if (left < 4 || ! parseHeader (readBigEndian32 (bytes + pos), frame) || ! sameStream (first, frame))
            return count;
    }
}

} // namespace

bool looksLikeMpegAudio (const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size < 4)
        return false;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const std::size_t audioStart = id3TagsLength (bytes, size);

    if (size - audioStart < 4)
        return false;

    const std::size_t searchEnd = audioStart + std::min (size - audioStart - 3, syncSearchLength);

    for (std::size_t pos = audioStart; pos < searchEnd; ++pos)
    {
        if (bytes[pos] != 0xff)
            continue;

        bool reachedEnd = false;
        const int frames = chainedFrames (bytes, size, pos, reachedEnd);
        if (frames >= framesNeeded || (frames > 0 && reachedEnd))
            return true;
    }

    return false;
}

} // namespace tw
