#pragma once

#include "engine/Biquad.h"
#include "engine/Lanes.h"

#include <algorithm>

namespace tw
{

// Up to eight biquads in series, run as a wavefront across the lanes of one vector: at every
// step section k takes the sample section k - 1 gave out the step before, so the sections'
// recursions run side by side rather than one after another within each sample. Every lane runs
// Biquad::process's operations in their order with its own section's coefficients, so each
// sample comes out with the bits of the sections run one by one. A run fills the pipeline at
// its start and drains it at its end: between runs the states are the sections' own.
template <int sections>
class BiquadWavefront
{
    static_assert (sections >= 1 && sections <= 8);

public:
    explicit BiquadWavefront (const Biquad* const (&chain)[sections]) noexcept
    {
        // Gathered in plain arrays first: lanes written one by one into the vectors read as
        // possibly uninitialised to GCC's unoptimised builds. Every entry is written once (an
        // initialiser would clear the arrays with a string store first, every block).
        float values[7][8];
        for (int k = 0; k < 8; ++k)
        {
            const Biquad* b = k < sections ? chain[k] : nullptr;
            const float section[7] { b ? b->b0 : 0.0f, b ? b->b1 : 0.0f, b ? b->b2 : 0.0f, b ? b->a1 : 0.0f,
                                     b ? b->a2 : 0.0f, b ? b->s1 : 0.0f, b ? b->s2 : 0.0f };
            for (int c = 0; c < 7; ++c)
                values[c][k] = section[c];
        }
        lanes::Floats8* const vectors[7] { &b0, &b1, &b2, &a1, &a2, &s1, &s2 };
        for (int c = 0; c < 7; ++c)
            *vectors[c] = lanes::loadLanes<lanes::Floats8> (values[c]);
    }

    void storeStates (Biquad* const (&chain)[sections]) const noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            chain[k]->s1 = s1[k];
            chain[k]->s2 = s2[k];
        }
    }

    // n samples through the sections: input (t) gives sample t to the first one (asked for in
    // order, each once), output (t, y) takes what the last one made of it (also in order, a few
    // steps later).
    template <typename Input, typename Output>
    void run (int n, Input&& input, Output&& output) noexcept
    {
        if (n <= 0)
            return;
        y = lanes::Floats8 {};
        constexpr lanes::Ints8 lane { 0, 1, 2, 3, 4, 5, 6, 7 };
        // While it fills and drains, only the sections that hold one of the n samples move on.
        const auto partStep = [&] (int t, float in)
        {
            step (in, (lane <= t) & (lane > t - n));
            if (t >= lag && t - lag < n)
                output (t - lag, y[lag]);
        };
        int t = 0;
        for (; t < std::min (lag, n); ++t)
            partStep (t, input (t));
        for (; t < n; ++t)
        {
            step (input (t));
            output (t - lag, y[lag]);
        }
        for (; t < n + lag; ++t)
            partStep (t, 0.0f);
    }

private:
    static constexpr int lag = sections - 1;   // steps from the first section to the last

    // Biquad::process in every lane, lane k's input the output of lane k - 1 a step ago.
    void step (float in) noexcept
    {
        const lanes::Floats8 x = __builtin_shufflevector (y, lanes::Floats8 { in }, 8, 0, 1, 2, 3, 4, 5, 6);
        y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
    }

    // The same, the states moving only in the active lanes.
    void step (float in, lanes::Ints8 active) noexcept
    {
        const lanes::Floats8 x = __builtin_shufflevector (y, lanes::Floats8 { in }, 8, 0, 1, 2, 3, 4, 5, 6);
        y = b0 * x + s1;
        const lanes::Floats8 next1 = b1 * x - a1 * y + s2;
        const lanes::Floats8 next2 = b2 * x - a2 * y;
        s1 = active != 0 ? next1 : s1;
        s2 = active != 0 ? next2 : s2;
    }

    // Lanes past the last section hold zero coefficients: what they compute is never read.
    lanes::Floats8 b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {}, y {};
};

} // namespace tw
