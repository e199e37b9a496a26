#pragma once

#include <algorithm>
#include <cmath>

namespace tw::drive
{

// The static drive curves, each a small function object built once per block from the drive
// amount d (0..1) so the per-sample loop carries no branch on the curve type. G is the input
// gain 10^(36 d / 20): up to +36 dB.
inline float inputGain (float d) noexcept { return std::pow (10.0f, 36.0f * d / 20.0f); }

struct Soft
{
    float g;
    float operator() (float x) const noexcept { return std::tanh (g * x); }
};

struct Tape
{
    float g;
    float operator() (float x) const noexcept { return std::atan (1.2f * g * x) * 0.63661977236758134f; }
};

// A bias before the tanh adds even harmonics; subtracting tanh(bias) keeps silence silent.
struct Tube
{
    float g, bias, offset;
    Tube (float gain, float d) noexcept : g (gain), bias (0.35f * d), offset (std::tanh (0.35f * d)) {}
    float operator() (float x) const noexcept { return std::tanh (g * x + bias) - offset; }
};

struct HardClip
{
    float g;
    float operator() (float x) const noexcept { return std::clamp (g * x, -1.0f, 1.0f); }
};

struct Fold
{
    float g;
    float operator() (float x) const noexcept { return std::sin (1.25f * g * x); }
};

struct Rectify
{
    float g;
    float operator() (float x) const noexcept { return std::tanh (g * (std::abs (x) + 0.6f * x)); }
};

// Sample-and-hold plus requantisation of the undriven signal. A new value is taken every
// holdLength + 1 samples; the held value is scaled, rounded (halves away from zero) to steps
// of 1/Q and softened by a tanh.
struct Crush
{
    int holdLength;
    float scale, q;
    float& held;
    int& count;

    Crush (float d, float& heldValue, int& counter) noexcept
        : holdLength ((int) (24.0f * d)),
          scale (1.0f + 3.0f * d),
          q (std::exp2 (14.0f - 11.0f * d)),
          held (heldValue), count (counter) {}

    float operator() (float x) const noexcept
    {
        if (count >= holdLength)
        {
            held = x;
            count = 0;
        }
        else
        {
            ++count;
        }
        return std::tanh (std::round (scale * held * q) / q);
    }
};

// Blends each shaped sample in by `amount`, in place.
template <typename Curve>
inline void applyCurve (const Curve& curve, float* x, int n, float amount) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] += (curve (x[i]) - x[i]) * amount;
}

} // namespace tw::drive
