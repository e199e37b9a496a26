#pragma once

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tw
{

// Leaves magnitudes up to the knee (0.6 x ceiling) untouched and bends everything above it
// along a tanh into the remaining 0.4 x ceiling, so the output approaches the ceiling smoothly
// and never exceeds it.
struct SoftClipper
{
    float knee, range;

    explicit SoftClipper (float ceilingGain) noexcept : knee (0.6f * ceilingGain), range (0.4f * ceilingGain) {}

    float operator() (float x) const noexcept
    {
        const float m = std::abs (x);
        if (m <= knee)
            return x;
        return std::copysign (knee + range * fastmath::tanh ((m - knee) / range), x);
    }
};

// The clipper in four lanes, each with its own knee and range (as SoftClipper holds them): the
// same operations as above on every lane, the bent value computed everywhere and taken where
// the magnitude lies beyond the knee.
inline lanes::Floats4 softClip (lanes::Floats4 x, lanes::Floats4 knee, lanes::Floats4 range) noexcept
{
    const lanes::Floats4 m = lanes::abs4 (x);
    const lanes::Floats4 bent = knee + range * fastmath::tanh ((m - knee) / range);
    constexpr std::int32_t signBit = std::numeric_limits<std::int32_t>::min();
    const auto signedBent = (lanes::Floats4) (((lanes::Ints4) bent & ~signBit) | ((lanes::Ints4) x & signBit));
    return m <= knee ? x : signedBent;
}

// What the meter shows for a clipped sample: its louder output over its louder input in dB.
inline float clipReductionDb (float ratio) noexcept
{
    return -std::max (20.0f * std::log10 (ratio), -100.0f);
}

// The clipper over runs of samples in lanes, with the meter of the samples it reduces. Their
// ratios within (0, 1] are only kept at their smallest: the library's log10f never falls as its
// argument rises there (a test runs it over every float of that range), so the smallest ratio's
// reduction is the largest of theirs, and one log10 stands for all. Rounding can leave an
// unreduced channel's output a step above its input and the ratio above 1: such samples (hardly
// ever met) are metered one by one.
class ClipperInLanes
{
public:
    // Four samples of both channels (none NaN) through the clipper of ceiling gains c, in place.
    void clip (float* left, float* right, lanes::Floats4 c) noexcept
    {
        const lanes::Floats4 knee = 0.6f * c, range = 0.4f * c;
        const lanes::Floats4 l = lanes::load4 (left), r = lanes::load4 (right);
        const lanes::Floats4 inL = lanes::abs4 (l), inR = lanes::abs4 (r);
        const lanes::Floats4 outL = softClip (l, knee, range), outR = softClip (r, knee, range);
        const lanes::Floats4 magL = lanes::abs4 (outL), magR = lanes::abs4 (outR);
        // std::max over { a, b, c } as the sample-by-sample code takes it.
        const lanes::Floats4 floor = lanes::splat4 (1.0e-6f);
        const lanes::Floats4 ratio = lanes::max4 (lanes::max4 (magL, magR), floor) / lanes::max4 (lanes::max4 (inL, inR), floor);
        const lanes::Ints4 reducing = (magL < inL) | (magR < inR);
        const lanes::Ints4 withinOne = reducing & (ratio <= 1.0f);
        smallest = ((withinOne != 0) & (ratio < smallest)) ? ratio : smallest;
        const lanes::Ints4 aboveOne = reducing & ~withinOne;
        for (int j = 0; j < 4; ++j)
            if (aboveOne[j] != 0)
                aboveOneReduction = std::max (aboveOneReduction, clipReductionDb (ratio[j]));
        lanes::store4 (left, outL);
        lanes::store4 (right, outR);
    }

    // The larger of reduction and the reductions metered here.
    float largestReduction (float reduction) const noexcept
    {
        float least = smallest[0];
        for (int j = 1; j < 4; ++j)
            least = smallest[j] < least ? smallest[j] : least;
        if (least <= 1.0f)
            reduction = std::max (reduction, clipReductionDb (least));
        return std::max (reduction, aboveOneReduction);
    }

private:
    lanes::Floats4 smallest = lanes::splat4 (2.0f);   // above every ratio kept
    float aboveOneReduction = 0.0f;
};

} // namespace tw
