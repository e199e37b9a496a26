#pragma once

#include "engine/EngineConstants.h"

#include <algorithm>
#include <cmath>

namespace tw
{

// Coefficients of a trapezoidal (topology-preserving) state-variable filter. The cutoff is
// kept between 10 Hz and 0.45 x the sample rate, so the tan() never approaches its pole.
struct SvfCoefficients
{
    float k = 1.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;

    static SvfCoefficients make (double cutoff, float damping, double sampleRate) noexcept
    {
        const double f = cutoff < 10.0 ? 10.0 : std::min (cutoff, sound::maxFrequencyRatio * sampleRate);
        const double g = std::tan (3.14159265358979323846 * f / sampleRate);
        SvfCoefficients c;
        c.k = damping;
        const double a1 = 1.0 / (1.0 + g * (g + (double) damping));
        c.a1 = (float) a1;
        c.a2 = (float) (g * a1);
        c.a3 = (float) (g * g * a1);
        return c;
    }
};

// The coefficients of the last cutoff, damping and rate asked for: filters whose settings
// hold still (most blocks) skip the tan().
class SvfCoefficientCache
{
public:
    const SvfCoefficients& get (double cutoff, float damping, double sampleRate) noexcept
    {
        if (cutoff != lastCutoff || damping != lastDamping || sampleRate != lastRate)
        {
            coefficients = SvfCoefficients::make (cutoff, damping, sampleRate);
            lastCutoff = cutoff;
            lastDamping = damping;
            lastRate = sampleRate;
        }
        return coefficients;
    }

private:
    SvfCoefficients coefficients;
    double lastCutoff = -1.0, lastRate = -1.0;
    float lastDamping = -1.0f;
};

template <typename T>
struct SvfOutputsOf
{
    T low, band, high;
};
using SvfOutputs = SvfOutputsOf<float>;

// Coefficients of one filter per lane, for vectors of lanes that each run a filter of their own.
template <typename T>
struct SvfLaneCoefficients
{
    T k, a1, a2, a3;
};

// One sample through the filter with integrator states ic1, ic2: T is float, or a vector of
// lanes (lanes::Floats4) that each run the same operations, with the same coefficients
// (SvfCoefficients) or each lane its own (SvfLaneCoefficients). Unused outputs cost nothing once
// inlined.
template <typename T, typename Coefficients>
inline SvfOutputsOf<T> svfTick (const Coefficients& c, T& ic1, T& ic2, T x) noexcept
{
    const T v3 = x - ic2;
    const T v1 = c.a1 * ic1 + c.a2 * v3;
    const T v2 = ic2 + c.a2 * ic1 + c.a3 * v3;
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    return { v2, v1, x - c.k * v1 - v2 };
}

} // namespace tw
