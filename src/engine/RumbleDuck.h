#pragma once

#include "engine/FastMath.h"
#include "engine/Lanes.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace tw::rumble
{

// Held down for 15 ms after each kick, then a half-cosine swell over the release; scaled by
// the rumble's level.
inline float duckGain (double scale, float duck, double release, double t) noexcept
{
    const double u = t - 0.015;
    double env = 0.0;
    if (u <= 0.0)
        env = 1.0;
    else if (u < release)
        env = 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * u / release));
    return (float) (scale * (1.0 - duck * env));
}

// The cosine of the swell at t, for the lanes of any width that swell (0 < t - 0.015 < release).
template <typename T>
inline T swellCosine (double release, T t) noexcept
{
    return fastmath::cosUpToPi (juce::MathConstants<double>::pi * (t - 0.015) / release);
}

// duckGain for four samples at once, bit for bit. The polynomial cosine lies within
// cosDifferenceBound of std::cos, and every step from the cosine to the float gain rounds
// monotonically: the gains computed from the cosine moved down and up by that bound enclose the
// exact one, so where they round to the same float that float is duckGain's. Where they do not
// (a gain within about 1e-15 of a float rounding boundary: hardly ever), that lane takes
// duckGain itself. cosines () gives swellCosine (release, t), asked for only where a lane swells.
template <typename Cosines>
inline lanes::Floats4 duckGains (lanes::Doubles4 scale, lanes::Floats4 duck, double release, lanes::Doubles4 t,
                                 Cosines&& cosines) noexcept
{
    using lanes::Doubles4;
    const Doubles4 zero {}, one = zero + 1.0;
    const Doubles4 u = t - 0.015;
    const auto held = lanes::lessOrEqual (u, zero), swelling = lanes::less (zero, u) & lanes::less (u, zero + release);
    Doubles4 envLow = lanes::select (held, one, zero), envHigh = envLow;
    // Most blocks lie wholly before or after the swell.
    if (swelling[0] | swelling[1] | swelling[2] | swelling[3])
    {
        const Doubles4 c = cosines();
        envLow = lanes::select (swelling, 0.5 * (1.0 + (c - fastmath::cosDifferenceBound)), envLow);
        envHigh = lanes::select (swelling, 0.5 * (1.0 + (c + fastmath::cosDifferenceBound)), envHigh);
    }
    const Doubles4 duckD = __builtin_convertvector (duck, Doubles4);
    lanes::Floats4 low = __builtin_convertvector (scale * (1.0 - duckD * envLow), lanes::Floats4);
    const lanes::Floats4 high = __builtin_convertvector (scale * (1.0 - duckD * envHigh), lanes::Floats4);
    const auto unsure = low != high;
    if (unsure[0] | unsure[1] | unsure[2] | unsure[3])
        for (int i = 0; i < 4; ++i)
            if (unsure[i])
                low[i] = duckGain (scale[i], duck[i], release, t[i]);
    return low;
}

inline lanes::Floats4 duckGains (lanes::Doubles4 scale, lanes::Floats4 duck, double release, lanes::Doubles4 t) noexcept
{
    return duckGains (scale, duck, release, t, [&] { return swellCosine (release, t); });
}

} // namespace tw::rumble
