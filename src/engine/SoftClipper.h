#pragma once

#include "engine/FastMath.h"
#include "engine/WideLanes.h"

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

// The clipper's value beyond the knee in lanes (a vector fastmath::tanh takes: lanes::Floats16 in
// the meter below), each with its own knee and range (as SoftClipper holds them): the same
// operations as above, signed as x. Lanes within the knee keep x instead: the caller compares
// them eight at a time, one register on the newer target, where GCC would compare vectors wider
// than a register one lane at a time.
template <typename F>
inline F bentBeyondKnee (F x, F knee, F range) noexcept
{
    using Ints = typename lanes::LanesOf<F>::Ints;
    const F bent = knee + range * fastmath::tanh ((lanes::magnitude (x) - knee) / range);
    constexpr std::int32_t signBit = std::numeric_limits<std::int32_t>::min();
    return (F) (((Ints) bent & ~signBit) | ((Ints) x & signBit));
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
    // Eight samples of both channels (none NaN) through the clipper of ceiling gains c, in place:
    // both channels together in one clipper of sixteen lanes, whose tanh is a long chain of
    // dependent steps per lane that the lanes side by side overlap.
    void clip (lanes::Floats8& left, lanes::Floats8& right, lanes::Floats8 c) noexcept
    {
        using lanes::Floats8;
        using lanes::magnitude;
        const Floats8 knee = 0.6f * c, range = 0.4f * c;
        const lanes::Floats16 bent = bentBeyondKnee (lanes::join (left, right), lanes::join (knee, knee), lanes::join (range, range));
        const Floats8 inL = magnitude (left), inR = magnitude (right);
        const Floats8 outL = inL <= knee ? left : lanes::lowHalf (bent), outR = inR <= knee ? right : lanes::highHalf (bent);
        const Floats8 magL = magnitude (outL), magR = magnitude (outR);
        // std::max over { a, b, c } as the sample-by-sample code takes it.
        const Floats8 floor = lanes::splat<lanes::Floats8> (1.0e-6f);
        const Floats8 ratio = lanes::larger (lanes::larger (magL, magR), floor) / lanes::larger (lanes::larger (inL, inR), floor);
        const lanes::Ints8 reducing = (magL < inL) | (magR < inR);
        const lanes::Ints8 withinOne = reducing & (ratio <= 1.0f);
        smallest = ((withinOne != 0) & (ratio < smallest)) ? ratio : smallest;
        const lanes::Ints8 aboveOne = reducing & ~withinOne;
        if (lanes::anyLane (aboveOne))
            for (int j = 0; j < 8; ++j)
                if (aboveOne[j] != 0)
                    aboveOneReduction = std::max (aboveOneReduction, clipReductionDb (ratio[j]));
        left = outL;
        right = outR;
    }

    // The larger of reduction and the reductions metered here.
    float largestReduction (float reduction) const noexcept
    {
        float least = smallest[0];
        for (int j = 1; j < 8; ++j)
            least = smallest[j] < least ? smallest[j] : least;
        if (least <= 1.0f)
            reduction = std::max (reduction, clipReductionDb (least));
        return std::max (reduction, aboveOneReduction);
    }

private:
    lanes::Floats8 smallest = lanes::splat<lanes::Floats8> (2.0f);   // above every ratio kept
    float aboveOneReduction = 0.0f;
};

} // namespace tw
