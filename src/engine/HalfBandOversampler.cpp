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
    std::array<float, count> a, s;

    float process (float x) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            const float y = a[(size_t) n] * x + s[(size_t) n];
            s[(size_t) n] = x - a[(size_t) n] * y;
            x = y;
        }
        return x;
    }
};

// Lane 0 carries the direct path, lane 1 the delayed one (lanes 2 and 3 idle at 0).
using Pair = float __attribute__ ((vector_size (16)));

// Both paths of a stage: their first sections side by side in lanes, each lane the same
// operations as one path's section; the direct path's extra sections (it may have more) follow
// on their own. The states are kept as JUCE keeps them: the direct path's, then the delayed one's.
template <int direct, int delayed>
struct TwoPaths
{
    static_assert (delayed <= direct);
    Pair a[delayed], s[delayed];
    AllpassChain<direct - delayed> directRest;

    TwoPaths (const float* coefficients, const float* states) noexcept
    {
        for (int n = 0; n < delayed; ++n)
        {
            a[n] = Pair { coefficients[n], coefficients[direct + n], 0.0f, 0.0f };
            s[n] = Pair { states[n], states[direct + n], 0.0f, 0.0f };
        }
        for (int n = 0; n < direct - delayed; ++n)
        {
            directRest.a[(size_t) n] = coefficients[delayed + n];
            directRest.s[(size_t) n] = states[delayed + n];
        }
    }

    Pair process (Pair x) noexcept
    {
        for (int n = 0; n < delayed; ++n)
        {
            const Pair y = a[n] * x + s[n];
            s[n] = x - a[n] * y;
            x = y;
        }
        x[0] = directRest.process (x[0]);
        return x;
    }

    // Back into JUCE's layout, then JUCE's flush after each pass: states within +-1e-8 become 0.
    void store (float* states) const noexcept
    {
        for (int n = 0; n < delayed; ++n)
        {
            states[n] = s[n][0];
            states[direct + n] = s[n][1];
        }
        for (int n = 0; n < direct - delayed; ++n)
            states[delayed + n] = directRest.s[(size_t) n];
        for (int n = 0; n < direct + delayed; ++n)
            if (! (states[n] < -1.0e-8f || states[n] > 1.0e-8f))
                states[n] = 0.0f;
    }
};

using UpPaths = TwoPaths<HalfBandOversampler::upDirect, HalfBandOversampler::upDelayed>;
using DownPaths = TwoPaths<HalfBandOversampler::downDirect, HalfBandOversampler::downDelayed>;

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
            const Pair y = paths.process (Pair { input[i], input[i], 0.0f, 0.0f });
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
            const Pair y = paths.process (Pair { in[2 * i], in[2 * i + 1], 0.0f, 0.0f });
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
            const Pair y = downPaths.process (upPaths.process (Pair { samples[i], samples[i], 0.0f, 0.0f }));
            samples[i] = (delay + y[0]) * 0.5f;
            delay = y[1];
        }
    });
    downDelay = delay;
    upPaths.store (upState.data());
    downPaths.store (downState.data());
}

} // namespace tw
