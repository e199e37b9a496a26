#pragma once

#include <cstddef>

namespace tw
{

// True when the bytes hold MPEG audio (layer I, II or III): after any ID3v2 tags, a run of
// frame headers that follow one another exactly where each frame's size says the next one
// starts. JUCE's MP3 reader syncs onto almost anything, so it is only offered data that passes
// this check; every other reader validates its own container.
bool looksLikeMpegAudio (const void* data, std::size_t size) noexcept;

} // namespace tw
