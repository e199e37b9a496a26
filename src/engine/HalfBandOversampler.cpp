#include "engine/HalfBandOversampler.h"

#include "engine/CpuDispatch.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace tw
{
namespace
{

// One path: a cascade of first-order all-pass sections in JUCE's form (y = a x + s, s = x - a y).
template <int count>
struct AllpassChain
{
    float a[count], s[count];

    float process (float x) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            const float y = a[n] * x + s[n];
            s[n] = x - a[n] * y;
            x = y;
        }
        return x;
    }
};

// JUCE flushes the section states to 0 after each pass once they lie within +-1e-8.
void flushTiny (float* states, int count) noexcept
{
    for (int n = 0; n < count; ++n)
        if (! (states[n] < -1.0e-8f || states[n] > 1.0e-8f))
            states[n] = 0.0f;
}

template <int direct, int delayed, std::size_t total>
void load (AllpassChain<direct>& d, AllpassChain<delayed>& e, const std::array<float, total>& coefficients,
           const std::array<float, total>& states) noexcept
{
    static_assert (direct + delayed == (int) total);
    std::copy_n (coefficients.begin(), direct, d.a);
    std::copy_n (coefficients.begin() + direct, delayed, e.a);
    std::copy_n (states.begin(), direct, d.s);
    std::copy_n (states.begin() + direct, delayed, e.s);
}

template <int direct, int delayed, std::size_t total>
void store (const AllpassChain<direct>& d, const AllpassChain<delayed>& e, std::array<float, total>& states) noexcept
{
    std::copy_n (d.s, direct, states.begin());
    std::copy_n (e.s, delayed, states.begin() + direct);
    flushTiny (states.data(), (int) total);
}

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
    AllpassChain<upDirect> direct;
    AllpassChain<upDelayed> delayed;
    load (direct, delayed, upCoefficients, upState);
    float* out = buffer.data();
    isa::dispatch ([&]
    {
        for (int i = 0; i < numSamples; ++i)
        {
            out[2 * i] = direct.process (input[i]);
            out[2 * i + 1] = delayed.process (input[i]);
        }
    });
    store (direct, delayed, upState);
    return out;
}

void HalfBandOversampler::down (float* output, int numSamples) noexcept
{
    AllpassChain<downDirect> direct;
    AllpassChain<downDelayed> delayed;
    load (direct, delayed, downCoefficients, downState);
    const float* in = buffer.data();
    float delay = downDelay;
    isa::dispatch ([&]
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float directOut = direct.process (in[2 * i]);
            output[i] = (delay + directOut) * 0.5f;
            delay = delayed.process (in[2 * i + 1]);
        }
    });
    downDelay = delay;
    store (direct, delayed, downState);
}

void HalfBandOversampler::upAndDown (float* samples, int numSamples) noexcept
{
    // Each down step reads only the two samples its up step wrote, and the flushes touch each
    // pass's own states: one loop computes what the two passes would.
    AllpassChain<upDirect> upDirectPath;
    AllpassChain<upDelayed> upDelayedPath;
    AllpassChain<downDirect> downDirectPath;
    AllpassChain<downDelayed> downDelayedPath;
    load (upDirectPath, upDelayedPath, upCoefficients, upState);
    load (downDirectPath, downDelayedPath, downCoefficients, downState);
    float delay = downDelay;
    isa::dispatch ([&]
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            const float directOut = downDirectPath.process (upDirectPath.process (x));
            samples[i] = (delay + directOut) * 0.5f;
            delay = downDelayedPath.process (upDelayedPath.process (x));
        }
    });
    downDelay = delay;
    store (upDirectPath, upDelayedPath, upState);
    store (downDirectPath, downDelayedPath, downState);
}

} // namespace tw
