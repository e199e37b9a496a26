#pragma once

#include "engine/HalfBandPaths.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tw
{

// 2x oversampling through JUCE's half-band polyphase IIR filters (dsp::Oversampling with
// filterHalfBandPolyphaseIIR, one channel, maximum quality, fractional latency), computed as
// block passes: the same coefficients (designed by JUCE), the same float operations in the same
// order and the same flush of tiny filter states after each pass, so every sample comes out as
// JUCE's would. The filter states stay in registers across a block instead of in memory.
class HalfBandOversampler
{
public:
    // Designs the filters and sizes the oversampled buffer for blocks up to maxBlockSize.
    // Allocates.
    void prepare (int maxBlockSize);
    void reset() noexcept;

    // Up-samples numSamples samples into the oversampled buffer (2 * numSamples), which it returns.
    float* up (const float* input, int numSamples) noexcept;
    // Down-samples the oversampled buffer into numSamples samples.
    void down (float* output, int numSamples) noexcept;
    // up() then down() without the buffer in between: the filters' delay alone.
    void upAndDown (float* samples, int numSamples) noexcept;
    // up(), shape (x, n) over the oversampled samples, then down(), in place, with the same
    // bits: in chunks, the down filters of one chunk interleaved with the up filters of the
    // next, so that their recursions overlap. Inline, to be compiled into the caller's
    // isa::dispatch kernel.
    template <typename Shape>
    void upShapeDown (float* samples, int numSamples, Shape&& shape) noexcept;

    // In samples at the base rate, unrounded, as JUCE reports it.
    double latencyInSamples() const noexcept { return latency; }

    // The all-pass coefficients of each path, as JUCE's design gives them.
    static constexpr int upDirect = 4, upDelayed = 3, downDirect = 3, downDelayed = 3;

private:
    std::array<float, upDirect + upDelayed> upCoefficients {}, upState {};
    std::array<float, downDirect + downDelayed> downCoefficients {}, downState {};
    float downDelay = 0.0f;
    double latency = 0.0;
    std::vector<float> buffer;
};

template <typename Shape>
void HalfBandOversampler::upShapeDown (float* samples, int numSamples, Shape&& shape) noexcept
{
    static_assert (upDelayed == downDirect && downDirect == downDelayed);
    halfband::TwoPaths<upDirect, upDelayed> upPaths (upCoefficients.data(), upState.data());
    halfband::TwoPaths<downDirect, downDelayed> downPaths (downCoefficients.data(), downState.data());
    float delay = downDelay;
    float* over = buffer.data();
    const auto upOne = [&] (int i)
    {
        const halfband::Pair y = upPaths.process (halfband::Pair { samples[i], samples[i], 0.0f, 0.0f });
        over[2 * i] = y[0];
        over[2 * i + 1] = y[1];
    };
    const auto downOne = [&] (int i)
    {
        const halfband::Pair y = downPaths.process (halfband::Pair { over[2 * i], over[2 * i + 1], 0.0f, 0.0f });
        samples[i] = (delay + y[0]) * 0.5f;
        delay = y[1];
    };

    constexpr int chunk = 16;
    const int first = std::min (chunk, numSamples);
    for (int i = 0; i < first; ++i)
        upOne (i);
    shape (over, 2 * first);
    // While this chunk (shaped) and the next are whole, this one goes down while the next goes
    // up, both stages in the lanes of one vector; down writes only samples that up has read.
    int start = 0;
    if (start + 2 * chunk <= numSamples)
    {
        halfband::UpAndDownPaths<upDirect, upDelayed> both (upPaths, downPaths);
        for (; start + 2 * chunk <= numSamples; start += chunk)
        {
            const int end = start + chunk;
            for (int j = 0; j < chunk; ++j)
            {
                const float in = samples[end + j];
                const float* down = over + 2 * (start + j);
                const halfband::Pair y = both.process (halfband::Pair { in, in, down[0], down[1] });
                over[2 * (end + j)] = y[0];
                over[2 * (end + j) + 1] = y[1];
                samples[start + j] = (delay + y[2]) * 0.5f;
                delay = y[3];
            }
            shape (over + 2 * end, 2 * chunk);
        }
        both.split (upPaths, downPaths);
    }
    // The last chunk or two, one stage after the other.
    for (; start < numSamples; start += chunk)
    {
        const int end = std::min (start + chunk, numSamples), nextEnd = std::min (end + chunk, numSamples);
        for (int i = end; i < nextEnd; ++i)
            upOne (i);
        for (int i = start; i < end; ++i)
            downOne (i);
        if (nextEnd > end)
            shape (over + 2 * end, 2 * (nextEnd - end));
    }
    downDelay = delay;
    upPaths.store (upState.data());
    downPaths.store (downState.data());
}

} // namespace tw
