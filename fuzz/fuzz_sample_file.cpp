// Decodes arbitrary bytes as a sample file. Each input is refused with one of the two user
// messages or becomes a layer within bounds: one channel of 16 frames up to eight seconds at a
// plausible rate, finite samples, peak at most 0.95.

#include "plugin/SampleDecoder.h"

#include <cmath>
#include <cstdint>

namespace
{

void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::String error;
    const auto layer = tw::decodeSample (data, size, "fuzz", error);

    if (layer == nullptr)
    {
        check (error == "That file isn't an audio file Talven Kick Rumble can read (try WAV, AIFF, FLAC or MP3)."
               || error == "That sample is empty.");
        return 0;
    }

    check (error.isEmpty());
    check (layer->sampleRate > 0.0 && layer->sampleRate <= 384000.0);
    check (layer->buffer.getNumChannels() == 1);

    const int frames = layer->buffer.getNumSamples();
    check (frames >= 16 && frames <= (int) (layer->sampleRate * 8.0));

    const float* samples = layer->buffer.getReadPointer (0);
    for (int i = 0; i < frames; ++i)
        check (std::isfinite (samples[i]) && std::abs (samples[i]) <= 0.95f + 1e-5f);

    return 0;
}
