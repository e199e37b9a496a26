#pragma once

#include "model/SampleData.h"

#include <memory>

namespace tw
{

// Turns the bytes of an audio file (WAV, AIFF, FLAC, Ogg Vorbis or MP3, told apart by their
// contents, never by a file name) into a sample layer: at most the first eight seconds, mixed
// to one channel, peak-normalised to 0.95 and kept at the file's own rate. Returns null and
// writes a message for the user into `error` when the bytes cannot be used.
std::shared_ptr<const SampleData> decodeSample (const void* data, std::size_t sizeInBytes,
                                                const juce::String& name, juce::String& error);

} // namespace tw
