#pragma once

#include "engine/Lanes.h"
#include "engine/StateVariableFilter.h"

#include <cmath>

#include <xmmintrin.h>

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

// std::clamp (v, lo, hi) in every lane, for lo < hi, a NaN passed through as there: a minimum
// and a maximum instruction, whose operand order gives exactly `hi < v ? hi : v` and then
// `below < lo ? lo : below` (the second operand where the comparison is unordered).
inline lanes::Floats4 clamp (lanes::Floats4 v, float lo, float hi) noexcept
{
    const lanes::Floats4 below = _mm_min_ps (lanes::splat4 (hi), v);
    return _mm_max_ps (lanes::splat4 (lo), below);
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

    // The gain the followers ask for, in each lane for followers of its own.
    static lanes::Floats4 target (lanes::Floats4 fastNow, lanes::Floats4 slowNow, float punch) noexcept
    {
        const lanes::Floats4 diff = clamp ((fastNow - slowNow) / (slowNow + 0.001f), -1.0f, 1.0f);
        return clamp (1.0f + punch * diff, 0.3f, 2.0f);
    }

    // The smoothed gain one sample on towards target, applied to x.
    float applyGain (float x, float targetNow) noexcept
    {
        gain += (targetNow - gain) * smoothing;
        return x * gain;
    }
};

} // namespace tw
