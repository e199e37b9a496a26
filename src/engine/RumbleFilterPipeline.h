#pragma once

// The rumble's filters after the saturation as a pipeline across lanes: the two low-pass
// sections, the two high-pass sections, left and right each, share the eight lanes of one
// vector, the key resonator and the side high-pass the lanes of another. A stage takes its
// input from what the stage before it gave a few steps before, so on each step every stage works
// on a later sample than the stage after it, and one vector operation serves them all. Each lane
// runs svfTick's operations for its own stage, in its order, with its own coefficients: the bits
// are those of running the stages one after the other sample by sample.

#include "engine/Lanes.h"
#include "engine/Rumble.h"
#include "engine/StateVariableFilter.h"

#include <algorithm>

namespace tw::rumble
{

template <bool Resonator>
class FilterPipeline
{
public:
    using Floats4 = lanes::Floats4;
    using Floats8 = lanes::Floats8;
    using Ints4 = lanes::Ints4;
    using Ints8 = lanes::Ints8;

    // Steps between a sample's stages: each stage takes what the stage before it gave that many
    // steps before, so a step waits on the step just before it only for each stage's own states
    // (a shorter chain than a stage's input to its output).
    static constexpr int spacing = 2;
    // Steps from a sample entering the first low-pass to its side high-pass.
    static constexpr int depth = (Resonator ? 5 : 4) * spacing;

    FilterPipeline (const SvfCoefficients& lowPass, const SvfCoefficients& resonator, const SvfCoefficients& highPass,
                    const SvfCoefficients& sideHighPass) noexcept
    {
        const auto eight = [] (float low, float high) { return Floats8 { low, low, low, low, high, high, high, high }; };
        main = { eight (lowPass.k, highPass.k), eight (lowPass.a1, highPass.a1), eight (lowPass.a2, highPass.a2),
                 eight (lowPass.a3, highPass.a3) };
        const auto four = [] (float tune, float side) { return Floats4 { tune, tune, side, side }; };
        other = { four (resonator.k, sideHighPass.k), four (resonator.a1, sideHighPass.a1),
                  four (resonator.a2, sideHighPass.a2), four (resonator.a3, sideHighPass.a3) };
    }

    void load (const RumbleFilters& f) noexcept
    {
        for (int i = 0; i < 2; ++i)
        {
            const Floats4 low = __builtin_shufflevector (f.lowPass[0][i], f.lowPass[1][i], 0, 1, 4, 5);
            const Floats4 high = __builtin_shufflevector (f.highPass[0][i], f.highPass[1][i], 0, 1, 4, 5);
            ic[i] = __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
            const Floats4 tune = Resonator ? f.tune[i] : Floats4 {};
            otherIc[i] = __builtin_shufflevector (tune, Floats4 { f.side[i] }, 0, 1, 4, 5);
        }
    }

    void store (RumbleFilters& f) const noexcept
    {
        for (int i = 0; i < 2; ++i)
        {
            for (int lane = 0; lane < 2; ++lane)
            {
                f.lowPass[0][i][lane] = ic[i][lane];
                f.lowPass[1][i][lane] = ic[i][2 + lane];
                f.highPass[0][i][lane] = ic[i][4 + lane];
                f.highPass[1][i][lane] = ic[i][6 + lane];
                if constexpr (Resonator)
                    f.tune[i][lane] = otherIc[i][lane];
            }
            f.side[i] = otherIc[i][2];
        }
    }

    // The m samples of in (left and right, the make-up gain applied) through all stages into out:
    // the pipeline fills, runs and drains within the call, so the stages' states are all that
    // carries over. alongside (j) runs for every sample j in order, between the steps: a short
    // recursion of its own there costs little, the steps waiting on theirs.
    template <typename Alongside>
    void run (const float* inL, const float* inR, int m, float* outL, float* outR, Alongside&& alongside) noexcept
    {
        const int full = std::min (depth, m);
        for (int s = 0; s < full; ++s)
        {
            step<true> (inL[s], inR[s], s, m, outL, outR);
            alongside (s);
        }
        for (int s = depth; s < m; ++s)
        {
            step<false> (inL[s], inR[s], s, m, outL, outR);
            alongside (s);
        }
        for (int s = m; s < m + depth; ++s)
            step<true> (0.0f, 0.0f, s, m, outL, outR);
    }

private:
    // A stage with no sample on this step (the pipeline filling or draining) keeps its states.
    // Each lane's stage as the steps it lags the first; the unused lanes never run.
    template <bool Partly>
    void step (float left, float right, int s, int m, float* outL, float* outR) noexcept
    {
        constexpr int never = 1 << 20;
        const Floats8 out = outs[spacing - 1];
        const Floats4 otherOut = otherOuts[spacing - 1];
        const Floats8 x = Resonator ? __builtin_shufflevector (out, __builtin_shufflevector (otherOut, otherOut, 0, 1, 2, 3, 0, 1, 2, 3),
                                                               0, 1, 0, 1, 8, 9, 4, 5)
                                    : __builtin_shufflevector (out, out, 0, 1, 0, 1, 2, 3, 4, 5);
        const Floats8 in = __builtin_shufflevector (x, Floats8 { left, right }, 8, 9, 2, 3, 4, 5, 6, 7);
        const float lastL = out[6], lastR = out[7];
        const Floats4 otherIn { out[2], out[3], 0.5f * (lastL - lastR), 0.0f };
        const float mid = 0.5f * (lastL + lastR);

        const Floats8 ic1 = ic[0], ic2 = ic[1];
        const Floats4 otherIc1 = otherIc[0], otherIc2 = otherIc[1];
        const auto o = svfTick (main, ic[0], ic[1], in);
        const auto p = svfTick (other, otherIc[0], otherIc[1], otherIn);
        if constexpr (Partly)
        {
            constexpr int k = spacing;
            const Ints8 mainStages = Resonator ? Ints8 { 0, 0, k, k, 3 * k, 3 * k, 4 * k, 4 * k } : Ints8 { 0, 0, k, k, 2 * k, 2 * k, 3 * k, 3 * k };
            const Ints4 otherStages = Resonator ? Ints4 { 2 * k, 2 * k, 5 * k, never } : Ints4 { never, never, 4 * k, never };
            ic[0] = lanes::select (running (mainStages, s, m), ic[0], ic1);
            ic[1] = lanes::select (running (mainStages, s, m), ic[1], ic2);
            otherIc[0] = lanes::select (running (otherStages, s, m), otherIc[0], otherIc1);
            otherIc[1] = lanes::select (running (otherStages, s, m), otherIc[1], otherIc2);
        }
        for (int i = spacing - 1; i > 0; --i)
        {
            outs[i] = outs[i - 1];
            otherOuts[i] = otherOuts[i - 1];
        }
        // Each lane's output, taken lane by lane (a blend): low-passes low, high-passes high, the
        // resonator its input with its band added.
        outs[0] = __builtin_shufflevector (o.low, o.high, 0, 1, 2, 3, 12, 13, 14, 15);
        otherOuts[0] = Resonator ? __builtin_shufflevector (otherIn + 1.5f * p.band, p.high, 0, 1, 6, 7) : p.high;

        const int j = s - depth;
        if (! Partly || j >= 0)
        {
            const float side = otherOuts[0][2];
            outL[j] = mid + side;
            outR[j] = mid - side;
        }
    }

    // All bits set in the lanes whose stage has a sample on step s: 0 <= s - stage < m, as
    // signs of differences.
    template <typename Ints>
    static Ints running (Ints stages, int s, int m) noexcept
    {
        const Ints behind = s - stages;
        return ~(behind >> 31) & ((behind - m) >> 31);
    }

    SvfLaneCoefficients<Floats8> main;     // lanes: low-pass 1 and 2, high-pass 1 and 2, left and right each
    SvfLaneCoefficients<Floats4> other;    // lanes: the resonator's left and right, the side high-pass twice
    Floats8 ic[2] {}, outs[spacing] {};   // the stages' outputs of the last steps, the last first
    Floats4 otherIc[2] {}, otherOuts[spacing] {};
};

} // namespace tw::rumble
