#pragma once

// Measurements on rendered buffers that many tests make.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw::test
{

// The largest magnitude over every channel, from start for length samples (to the end when
// length is negative).
inline float peak (const juce::AudioBuffer<float>& b, int start = 0, int length = -1)
{
    if (length < 0)
        length = b.getNumSamples() - start;
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        m = std::max (m, b.getMagnitude (ch, start, length));
    return m;
}

// The same for one channel.
inline float channelPeak (const juce::AudioBuffer<float>& b, int channel, int start = 0, int length = -1)
{
    if (length < 0)
        length = b.getNumSamples() - start;
    return b.getMagnitude (channel, start, length);
}

// The same length and, in the first `channels` channels (all of them when negative), the same
// samples bit for bit.
inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels = -1)
{
    if (channels < 0)
    {
        if (a.getNumChannels() != b.getNumChannels())
            return false;
        channels = a.getNumChannels();
    }
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() < channels || b.getNumChannels() < channels)
        return false;
    for (int ch = 0; ch < channels; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Every sample of every channel is a finite number.
inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// The first sample of a channel whose magnitude exceeds 1e-4, or -1.
inline int onset (const juce::AudioBuffer<float>& b, int channel = 0)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > 1.0e-4f)
            return i;
    return -1;
}

} // namespace tw::test
