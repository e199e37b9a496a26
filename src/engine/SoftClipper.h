#pragma once

#include "engine/FastMath.h"

#include <cmath>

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

} // namespace tw
