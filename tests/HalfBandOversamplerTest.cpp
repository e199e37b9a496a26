// The drive's own 2x oversampler computes what JUCE's polyphase IIR oversampler computes, bit for
// bit: up, a curve on the oversampled block, down (as three passes and as the one interleaved
// pass), and up and down alone, over blocks of many sizes, signals that die away into the
// filters' flush of tiny states, and resets.

#include "engine/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace tw::test
{
namespace
{

bool sameBits (const float* a, const float* b, int n)
{
    return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}

TEST (HalfBandOversampler, ComputesJucesOversamplerBitForBit)
{
    constexpr int maxBlock = 512;
    using JuceOversampler = juce::dsp::Oversampling<float>;
    JuceOversampler juceWet (1, 1, JuceOversampler::filterHalfBandPolyphaseIIR, true, false);
    JuceOversampler juceDry (1, 1, JuceOversampler::filterHalfBandPolyphaseIIR, true, false);
    juceWet.initProcessing (maxBlock);
    juceDry.initProcessing (maxBlock);
    HalfBandOversampler wet, dry, interleaved;
    wet.prepare (maxBlock);
    dry.prepare (maxBlock);
    interleaved.prepare (maxBlock);
    EXPECT_EQ (wet.latencyInSamples(), (double) juceWet.getLatencyInSamples());

    std::mt19937 random (7);
    std::uniform_int_distribution<int> blockSize (1, maxBlock);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    float level = 1.0f;
    std::vector<float> input (maxBlock), theirs (maxBlock), ours (maxBlock), theirsDry (maxBlock), oursDry (maxBlock),
        oursInterleaved (maxBlock);
    for (int block = 0; block < 3000; ++block)
    {
        // Bursts, each dying away far enough for the flush of tiny states to take part.
        if (block % 150 == 0)
            level = 1.0f;
        if (block == 1000 || block == 2100)
        {
            juceWet.reset(); juceDry.reset(); wet.reset(); dry.reset(); interleaved.reset();
        }
        const int n = block % 3 == 0 ? blockSize (random) : std::array { 1, 2, 7, 64, 512 }[(size_t) (block / 3 % 5)];
        for (int i = 0; i < n; ++i, level *= 0.995f)
            input[(size_t) i] = level * noise (random);
        theirs = theirsDry = ours = oursDry = oursInterleaved = input;

        float* theirChannel[] { theirs.data() };
        juce::dsp::AudioBlock<float> theirBlock (theirChannel, 1, 0, (size_t) n);
        auto theirUp = juceWet.processSamplesUp (theirBlock);
        float* ourUp = wet.up (ours.data(), n);
        ASSERT_TRUE (sameBits (theirUp.getChannelPointer (0), ourUp, 2 * n)) << "up, block " << block;
        for (int i = 0; i < 2 * n; ++i)
        {
            theirUp.getChannelPointer (0)[i] = std::tanh (3.0f * theirUp.getChannelPointer (0)[i]);
            ourUp[i] = std::tanh (3.0f * ourUp[i]);
        }
        juceWet.processSamplesDown (theirBlock);
        wet.down (ours.data(), n);
        ASSERT_TRUE (sameBits (theirs.data(), ours.data(), n)) << "down, block " << block;
        int shaped = 0;
        interleaved.upShapeDown (oursInterleaved.data(), n, [&shaped] (float* x, int count)
        {
            for (int i = 0; i < count; ++i)
                x[i] = std::tanh (3.0f * x[i]);
            shaped += count;
        });
        ASSERT_TRUE (shaped == 2 * n && sameBits (theirs.data(), oursInterleaved.data(), n)) << "interleaved, block " << block;

        float* theirDryChannel[] { theirsDry.data() };
        juce::dsp::AudioBlock<float> theirDryBlock (theirDryChannel, 1, 0, (size_t) n);
        juceDry.processSamplesUp (theirDryBlock);
        juceDry.processSamplesDown (theirDryBlock);
        dry.upAndDown (oursDry.data(), n);
        ASSERT_TRUE (sameBits (theirsDry.data(), oursDry.data(), n)) << "up and down, block " << block;
    }
}

} // namespace
} // namespace tw::test
