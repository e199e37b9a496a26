#pragma once

#include "engine/AtanLanes.h"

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
    static constexpr float scale = 0.63661977236758134f;   // 2 / pi: the output reaches +-1
    float operator() (float x) const noexcept { return std::atan (1.2f * g * x) * scale; }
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

// Sample-and-hold plus requantisation of the undriven signal. The hold is a duration: a new
// value is taken every holdLength + 1 samples of a 96 kHz clock (the oversampled rate of a
// 48 kHz session), whatever the rate the curve runs at, so the crush whistle keeps its pitch
// at every session rate. `step` is the clock's advance per sample the curve sees (96000 / that
// rate): exactly 1 at 48 kHz, where the counter stays integral. The held value is scaled,
// rounded (halves away from zero) to steps of 1/Q and softened by a tanh.
struct Crush
{
    int holdLength;
    float scale, q;
    double step;
    float& held;
    double& count;
    // What the held value shapes to: computed when a value is taken (and for the one carried
    // into the block), not for every sample that repeats it.
    mutable float shaped;

    Crush (float d, double clockStep, float& heldValue, double& counter) noexcept
        : holdLength ((int) (24.0f * d)),
          scale (1.0f + 3.0f * d),
          q (std::exp2 (14.0f - 11.0f * d)),
          step (clockStep),
          held (heldValue), count (counter),
          shaped (shape (heldValue)) {}

    float shape (float v) const noexcept { return std::tanh (std::round (scale * v * q) / q); }

    float operator() (float x) const noexcept
    {
        if (count >= holdLength)
        {
            held = x;
            shaped = shape (x);
            // The remainder carries the fraction of a clock tick into the next hold; a counter
            // left far beyond a shortened hold starts afresh.
            count = count >= holdLength + step ? 0.0 : count + step - (holdLength + 1);
        }
        else
        {
            count += step;
        }
        return shaped;
    }
};

// Blends each shaped sample in by `amount`, in place.
template <typename Curve>
inline void applyCurve (const Curve& curve, float* x, int n, float amount) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] += (curve (x[i]) - x[i]) * amount;
}

// Tape over a block, 8 samples at a time through the library's atanf in lanes: the same bits as
// the per-sample loop above.
inline void applyCurve (const Tape& curve, float* x, int n, float amount) noexcept
{
    const float gain = 1.2f * curve.g;
    for (int start = 0; start < n; start += 8)
    {
        const int count = std::min (8, n - start);
        float* chunk = x + start;
        float in[8] {}, out[8];
        for (int j = 0; j < count; ++j)
            in[j] = gain * chunk[j];
        lanes::atan (in, out);
        for (int j = 0; j < count; ++j)
            chunk[j] += (out[j] * Tape::scale - chunk[j]) * amount;
    }
}

} // namespace tw::drive
