#pragma once

#include "engine/AtanLanes.h"
#include "engine/LibmLanes.h"
#include "engine/TanhLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw::drive
{

// The static drive curves, each a small function object built once per block from the drive
// amount d (0..1) so the per-sample loop carries no branch on the curve type. G is the input
// gain 10^(36 d / 20): up to +36 dB.
inline float inputGain (float d) noexcept { return std::pow (10.0f, 36.0f * d / 20.0f); }

// Soft, Tape, Tube and Rectify are one of the library's routines (tanh, atan) between two steps:
// each says what goes into it and what becomes of what comes out, so a block can take the
// routine of its samples in lanes.
struct Soft
{
    float g;
    float argument (float x) const noexcept { return g * x; }
    float output (float t) const noexcept { return t; }
    float operator() (float x) const noexcept { return output (std::tanh (argument (x))); }
};

struct Tape
{
    float g;
    static constexpr float scale = 0.63661977236758134f;   // 2 / pi: the output reaches +-1
    float argument (float x) const noexcept { return 1.2f * g * x; }
    float output (float t) const noexcept { return t * scale; }
    float operator() (float x) const noexcept { return output (std::atan (argument (x))); }
};

// A bias before the tanh adds even harmonics; subtracting tanh(bias) keeps silence silent.
struct Tube
{
    float g, bias, offset;
    Tube (float gain, float d) noexcept : g (gain), bias (0.35f * d), offset (std::tanh (0.35f * d)) {}
    float argument (float x) const noexcept { return g * x + bias; }
    float output (float t) const noexcept { return t - offset; }
    float operator() (float x) const noexcept { return output (std::tanh (argument (x))); }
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
    float argument (float x) const noexcept { return g * (std::abs (x) + 0.6f * x); }
    float output (float t) const noexcept { return t; }
    float operator() (float x) const noexcept { return output (std::tanh (argument (x))); }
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
    // into the block, when first needed), not for every sample that repeats it.
    mutable float shaped = 0.0f;
    mutable bool shapedYet = false;

    Crush (float d, double clockStep, float& heldValue, double& counter) noexcept
        : holdLength ((int) (24.0f * d)),
          scale (1.0f + 3.0f * d),
          q (std::exp2 (14.0f - 11.0f * d)),
          step (clockStep),
          held (heldValue), count (counter) {}

    float shape (float v) const noexcept { return std::tanh (std::round (scale * v * q) / q); }

    // v[0..n) shaped in place as shape() does, eight at a time in lanes (n a multiple of 8).
    void shapeAll (float* v, int n) const noexcept
    {
        for (int start = 0; start < n; start += 8)
        {
            float u[8];
            for (int i = 0; i < 8; ++i)
                u[i] = scale * v[start + i] * q;
            lanes::round (u, u);
            for (int i = 0; i < 8; ++i)
                u[i] = u[i] / q;
            lanes::tanh (u, v + start);
        }
    }

    // Whether this sample takes a new value; advances the counter.
    static bool takes (double& counter, int holdLength, double step) noexcept
    {
        if (counter >= holdLength)
        {
            // The remainder carries the fraction of a clock tick into the next hold; a counter
            // left far beyond a shortened hold starts afresh.
            counter = counter >= holdLength + step ? 0.0 : counter + step - (holdLength + 1);
            return true;
        }
        counter += step;
        return false;
    }

    // Runs the counter over `length` samples, noting each newly taken value (values[1..]) and
    // the sample where it starts, which ends the run of the one before (ends[0..)); returns how
    // many it took. Where the steps are whole clock ticks (at
    // 48 kHz) and the counter is whole, every addition is exact, so the samples until the next
    // value are counted at once: the counts are those the additions one by one reach.
    int findTakes (const float* x, int length, double& counter, float* values, int* ends) const noexcept
    {
        int taken = 0;
        const auto take = [&] (int i)
        {
            ends[taken] = i;
            values[++taken] = x[i];
        };
        if (step == 1.0 && counter >= 0.0 && counter < 1.0e9 && counter == (double) (std::int64_t) counter)
        {
            for (int i = 0;; ++i)
            {
                const int wait = counter >= holdLength ? 0 : (int) (holdLength - counter);
                if (wait >= length - i)
                {
                    counter += length - i;
                    return taken;
                }
                i += wait;
                counter += wait;
                takes (counter, holdLength, step);
                take (i);
            }
        }
        for (int i = 0; i < length; ++i)
            if (takes (counter, holdLength, step))
                take (i);
        return taken;
    }

    float operator() (float x) const noexcept
    {
        if (takes (count, holdLength, step))
        {
            held = x;
            shaped = shape (x);
            shapedYet = true;
        }
        else if (! shapedYet)
        {
            shaped = shape (held);
            shapedYet = true;
        }
        return shaped;
    }
};

// Blends each shaped sample in by `amount`, in place, one sample at a time.
template <typename Curve>
inline void applyEachSample (const Curve& curve, float* x, int n, float amount) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] += (curve (x[i]) - x[i]) * amount;
}

template <typename Curve>
inline void applyCurve (const Curve& curve, float* x, int n, float amount) noexcept
{
    applyEachSample (curve, x, n, amount);
}

// The curves below over a block in lanes, with the bits of the per-sample loop (which those
// ending in a tanh run where the library's tanhf is not the one the lanes follow).
//
// Eight samples at a time: the arguments, the routine of them in lanes, then each blended in.
template <typename Curve, typename Lanes8>
inline void applyInLanes (const Curve& curve, float* x, int n, float amount, Lanes8 lanes8) noexcept
{
    for (int start = 0; start < n; start += 8)
    {
        const int count = std::min (8, n - start);
        float* chunk = x + start;
        float t[8] {};
        for (int j = 0; j < count; ++j)
            t[j] = curve.argument (chunk[j]);
        lanes8 (t, t);
        for (int j = 0; j < count; ++j)
            chunk[j] += (curve.output (t[j]) - chunk[j]) * amount;
    }
}

inline void applyCurve (const Tape& curve, float* x, int n, float amount) noexcept
{
    applyInLanes (curve, x, n, amount, [] (const float* in, float* out) { lanes::atan (in, out); });
}

template <typename Curve>
inline void applyTanhCurve (const Curve& curve, float* x, int n, float amount) noexcept
{
    if (libm::tanhInLanes())
        applyInLanes (curve, x, n, amount, [] (const float* in, float* out) { lanes::tanh (in, out); });
    else
        applyEachSample (curve, x, n, amount);
}

inline void applyCurve (const Soft& curve, float* x, int n, float amount) noexcept { applyTanhCurve (curve, x, n, amount); }
inline void applyCurve (const Tube& curve, float* x, int n, float amount) noexcept { applyTanhCurve (curve, x, n, amount); }
inline void applyCurve (const Rectify& curve, float* x, int n, float amount) noexcept { applyTanhCurve (curve, x, n, amount); }

// Crush: the counter notes where each newly taken value starts to be held; the values (and the
// one carried into the part) are then shaped together in lanes, and each run of samples blended
// with the value it holds.
inline void applyCurve (const Crush& curve, float* x, int n, float amount) noexcept
{
    if (! libm::tanhInLanes())
        return applyEachSample (curve, x, n, amount);
    // The blocks come in short chunks of the oversampled signal; a longer one goes through in
    // parts of this length.
    constexpr int laneChunk = 64;
    float values[laneChunk + 8];
    int ends[laneChunk + 1];   // where the run of each value (0: the one carried in) ends
    double count = curve.count;
    for (int start = 0; start < n; start += laneChunk)
    {
        const int length = std::min (laneChunk, n - start);
        float* part = x + start;
        values[0] = curve.held;
        const int taken = curve.findTakes (part, length, count, values, ends);
        ends[taken] = length;
        curve.held = values[taken];
        const int shaped = (taken + 8) / 8 * 8;   // taken + 1 padded to whole groups of lanes
        for (int v = taken + 1; v < shaped; ++v)
            values[v] = 0.0f;
        curve.shapeAll (values, shaped);
        for (int v = 0, i = 0; v <= taken; ++v)
            for (const float value = values[v]; i < ends[v]; ++i)
                part[i] += (value - part[i]) * amount;
    }
    curve.count = count;
}

} // namespace tw::drive
