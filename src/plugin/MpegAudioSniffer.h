#pragma once

#include <cstddef>

namespace tw
{

// True when the bytes hold MPEG audio (layer I, II or III): after any ID3v2 tags, a run of
// frame headers that follow one another exactly where each frame's size says the next one
// starts. MPEG decoders sync onto frame headers found in almost any bytes, so the MP3 reader is
// only offered data that passes this check; every other reader validates its own container.
bool looksLikeMpegAudio (const void* data, std::size_t size) noexcept;

} // namespace tw
