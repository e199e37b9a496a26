#include "engine/HalfBandOversampler.h"

#include "engine/CpuDispatch.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace tw
{
namespace
{
using UpPaths = halfband::TwoPaths<HalfBandOversampler::upDirect, HalfBandOversampler::upDelayed>;
using DownPaths = halfband::TwoPaths<HalfBandOversampler::downDirect, HalfBandOversampler::downDelayed>;
} // namespace

void HalfBandOversampler::prepare (int maxBlockSize)
{
    // JUCE's first (and here only) 2x stage at maximum quality: transition widths 0.1 and 0.12
    // halved, stop bands at -90 and -75 dB. Its direct path's sections come first, then the
    // delayed path's after its leading delay.
    const auto design = [] (float transitionWidth, float stopbandDb, auto& coefficients, int direct, int delayed)
    {
        auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
        jassert (structure.directPath.size() == direct && structure.delayedPath.size() == delayed + 1);
        for (int i = 0; i < direct; ++i)
            coefficients[(size_t) i] = structure.directPath.getObjectPointer (i)->coefficients[0];
        for (int i = 0; i < delayed; ++i)
            coefficients[(size_t) (direct + i)] = structure.delayedPath.getObjectPointer (i + 1)->coefficients[0];
    };
    design (0.10f * 0.5f, -90.0f, upCoefficients, upDirect, upDelayed);
    design (0.12f * 0.5f, -75.0f, downCoefficients, downDirect, downDelayed);

    // The latency from the designed filters' phase, exactly as JUCE reports it.
    latency = (double) juce::dsp::Oversampling<float> (1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                       true, false)
                  .getLatencyInSamples();

    buffer.assign (2 * (size_t) maxBlockSize, 0.0f);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    upState.fill (0.0f);
    downState.fill (0.0f);
    downDelay = 0.0f;
}

float* HalfBandOversampler::up (const float* input, int numSamples) noexcept
{
    UpPaths paths (upCoefficients.data(), upState.data());
    float* out = buffer.data();
    isa::dispatch ([&]
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const halfband::Pair y = paths.process (halfband::Pair { input[i], input[i], 0.0f, 0.0f });
            out[2 * i] = y[0];
            out[2 * i + 1] = y[1];
        }
    });
    paths.store (upState.data());
    return out;
}

void HalfBandOversampler::down (float* output, int numSamples) noexcept
{
    DownPaths paths (downCoefficients.data(), downState.data());
    const float* in = buffer.data();
    float delay = downDelay;
    isa::dispatch ([&]
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const halfband::Pair y = paths.process (halfband::Pair { in[2 * i], in[2 * i + 1], 0.0f, 0.0f });
            output[i] = (delay + y[0]) * 0.5f;
            delay = y[1];
        }
    });
    downDelay = delay;
    paths.store (downState.data());
}

void HalfBandOversampler::upAndDown (float* samples, int numSamples) noexcept
{
    // Each down step reads only the two samples its up step wrote (direct path to direct path,
    // delayed to delayed), and the flushes touch each pass's own states: one loop computes what
    // the two passes would.
    UpPaths upPaths (upCoefficients.data(), upState.data());
    DownPaths downPaths (downCoefficients.data(), downState.data());
    float delay = downDelay;
    isa::dispatch ([&]
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const halfband::Pair y = downPaths.process (upPaths.process (halfband::Pair { samples[i], samples[i], 0.0f, 0.0f }));
            samples[i] = (delay + y[0]) * 0.5f;
            delay = y[1];
        }
    });
    downDelay = delay;
    upPaths.store (upState.data());
    downPaths.store (downState.data());
}

} // namespace tw
