#pragma once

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

} // namespace tw
