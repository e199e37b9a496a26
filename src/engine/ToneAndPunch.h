#pragma once

#include "engine/Lanes.h"
#include "engine/StateVariableFilter.h"

#include <cmath>
#include <type_traits>

namespace tw
{

// The drive's tone (a gentle low-pass) and the DC blocker, sample by sample.
struct ToneAndDc
{
    SvfCoefficients tone;
    float r;   // the DC blocker's pole
    float ic1, ic2, x1, y1;

    float operator() (float x) noexcept
    {
        const float l = svfTick (tone, ic1, ic2, x).low;
        const float y = l - x1 + r * y1;
        x1 = l;
        y1 = y;
        return y;
    }
};

// std::clamp (v, lo, hi) for lo < hi, NaN passed through as there, in a form compilers make
// into a minimum and a maximum instruction rather than branches. T is float or a vector of lanes
// (lanes::Floats4), each lane clamped alike.
template <typename T>
inline T clamp (T v, T lo, T hi) noexcept
{
    const T below = hi < v ? hi : v;
    return below < lo ? lo : below;
}

// v as a T: a float, or a vector of lanes with v in each.
template <typename T>
inline T inLanes (float v) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return lanes::splat4 (v);
}

// The punch: a fast and a slow envelope follower, whose difference relative to the slow one
// raises or lowers a smoothed gain. The two followers run side by side in the lanes of one
// vector (the fast one in lane 0, the slow one in lane 1), each lane the follower's operations;
// their steps are the complements of their coefficients (1 - coefficient, as the follower would
// compute it each sample).
struct PunchFollowers
{
    lanes::Floats4 attackSteps, releaseSteps;   // fast, slow, 0, 0
    float smoothing, punch;
    lanes::Floats4 levels;                      // fast, slow, 0, 0
    float gain;

    float fast() const noexcept { return levels[0]; }
    float slow() const noexcept { return levels[1]; }

    // The followers one sample on.
    void follow (float x) noexcept
    {
        const lanes::Floats4 a = lanes::splat4 (std::abs (x));
        levels += (a - levels) * (levels < a ? attackSteps : releaseSteps);
    }

    // The gain the followers ask for; T is float or a vector of lanes (lanes::Floats4) that each
    // compute it for followers of their own.
    template <typename T>
    static T target (T fastNow, T slowNow, float punch) noexcept
    {
        const T diff = clamp ((fastNow - slowNow) / (slowNow + 0.001f), inLanes<T> (-1.0f), inLanes<T> (1.0f));
        return clamp (1.0f + punch * diff, inLanes<T> (0.3f), inLanes<T> (2.0f));
    }

    // The smoothed gain one sample on towards target, applied to x.
    float applyGain (float x, float targetNow) noexcept
    {
        gain += (targetNow - gain) * smoothing;
        return x * gain;
    }
};

} // namespace tw
