#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tw
{

// The decoded sample layer: one channel at the file's own rate. Shared as a pointer to const
// and never changed once published to the engine.
struct SampleData
{
    juce::AudioBuffer<float> buffer;   // one channel
    double sampleRate = 44100.0;
    juce::String name;
};

} // namespace tw
