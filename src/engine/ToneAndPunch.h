#pragma once

#include "engine/StateVariableFilter.h"

#include <cmath>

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
// into a minimum and a maximum instruction rather than branches.
inline float clamp (float v, float lo, float hi) noexcept
{
    const float below = hi < v ? hi : v;
    return below < lo ? lo : below;
}

// The punch: a fast and a slow envelope follower, whose difference relative to the slow one
// raises or lowers a smoothed gain.
struct PunchFollowers
{
    float fastAttack, fastRelease, slowAttack, slowRelease, smoothing, punch;
    float fast, slow, gain;

    float operator() (float x) noexcept
    {
        const float a = std::abs (x);
        fast += (a - fast) * (1.0f - (fast < a ? fastAttack : fastRelease));
        slow += (a - slow) * (1.0f - (slow < a ? slowAttack : slowRelease));
        const float diff = clamp ((fast - slow) / (slow + 0.001f), -1.0f, 1.0f);
        const float target = clamp (1.0f + punch * diff, 0.3f, 2.0f);
        gain += (target - gain) * smoothing;
        return x * gain;
    }
};

} // namespace tw
