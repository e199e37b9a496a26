#pragma once

// The rumble's sample loop as block passes over chunks of up to 256 samples: the saturation's
// and the echo's tanh over a whole chunk in sixteen lanes, the recursive filters sample by
// sample as a pipeline across lanes, the duck's gains four samples at a time.
// Every lane runs the operations of the per-sample loop in its order, so the bits are its bits.

#include "engine/FastMath.h"
#include "engine/Lanes.h"
#include "engine/Rumble.h"
#include "engine/RumbleDuck.h"
#include "engine/RumbleFilterPipeline.h"
#include "engine/StateVariableFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw::rumble
{

using lanes::Doubles4;
using lanes::Floats4;

// The rumble's level at 1.0 as a gain.
constexpr double levelScale = 0.17;

// Long enough that blocks of a few hundred samples fill and drain the filter pipeline once or
// twice, not once every 64 samples; the chunk's planes (13 kB on the stack) stay in the first
// level cache.
constexpr int chunkLength = 256;
static_assert (chunkLength % 4 == 0);

// What one block of rumble needs that stays fixed for the block.
struct Block
{
    int lineLength, delaySamples;
    int chunk;   // samples per chunk; with the delay on, no more than the echo reaches back
    bool delayOn, tune;
    SvfCoefficients lowPass, resonator, highPass, sideHighPass;
    float preGain, makeUp, smoothing, feedback, duck;
    double release, scale, secondsPerSample;
};

// The rumble's running state, copied into locals for the passes.
struct Loop
{
    RumbleFilters f;
    float* lineL;
    float* lineR;
    int w;
    double t;
    int nextKick = 0;
    float linePeak = 0.0f;    // loudest value written into the delay lines
    Floats4 peak {};          // loudest rumble sample, per lane
    Floats4 levelPeak {};     // loudest rumble before the duck, per lane
};

// The rumble's level and duck depth while they ramp, from the block's first sample on.
struct Ramps
{
    const float* levels = nullptr;
    const float* ducks = nullptr;
};

// Where kicks start in the block (the duck restarts there), in order.
struct KickStarts
{
    const int* positions;
    int count;
};

// One chunk's values between the passes, in planes padded to whole vectors.
struct Chunk
{
    enum Plane { saturationLeft, saturationRight, echoLeft, echoRight };
    // The saturation's inputs and, with the delay on, the echo feedback's; their tanh in place.
    alignas (32) float shaped[4][chunkLength];
    alignas (16) float left[chunkLength], right[chunkLength], gain[chunkLength];
    alignas (16) float levels[chunkLength], ducks[chunkLength];
    alignas (32) double t[chunkLength], cosines[chunkLength];
};

inline int padded (int n, int lanes = 4) noexcept
{
    return (n + lanes - 1) & -lanes;
}

// tanh over the planes from first to before end, padding cleared first.
inline void saturate (Chunk& c, int first, int end, int m) noexcept
{
    static_assert (chunkLength % fastmath::tanhLanes == 0);
    const int n = padded (m, fastmath::tanhLanes);
    for (int p = first; p < end; ++p)
    {
        std::fill (c.shaped[p] + m, c.shaped[p] + n, 0.0f);
        fastmath::tanhBlock (c.shaped[p], c.shaped[p], n);
    }
}

// Without the delay the saturation's inputs are the reverb's output.
inline void saturationInputs (const Block& b, const float* __restrict left, const float* __restrict right, int m,
                              Chunk& c) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        c.shaped[Chunk::saturationLeft][j] = left[j] * b.preGain;
        c.shaped[Chunk::saturationRight][j] = right[j] * b.preGain;
    }
}

// Where the chunk reads each line, delaySamples back: samples written before this chunk
// (which reaches back no further than that), and no wrap inside the chunk.
inline int echoRead (const Loop& st, const Block& b) noexcept
{
    const int r = st.w - b.delaySamples;
    return r < 0 ? r + b.lineLength : r;
}

// The echo's first half: the saturation's inputs with the echo added.
inline void echoInputs (const Loop& st, const Block& b, const float* __restrict left, const float* __restrict right, int m,
                        Chunk& c) noexcept
{
    const float* __restrict echoL = st.lineL + echoRead (st, b);
    const float* __restrict echoR = st.lineR + echoRead (st, b);
    for (int j = 0; j < m; ++j)
    {
        c.shaped[Chunk::saturationLeft][j] = (left[j] + 0.8f * echoL[j]) * b.preGain;
        c.shaped[Chunk::saturationRight][j] = (right[j] + 0.8f * echoR[j]) * b.preGain;
    }
}

// The darkening low-pass of the other line's echo, sample by sample: the feedback's input.
struct EchoFeedback
{
    const float* echoL;
    const float* echoR;
    float* toL;
    float* toR;
    float smoothing, feedback, fl, fr;

    EchoFeedback (const Loop& st, const Block& b, Chunk& c) noexcept
        : echoL (st.lineL + echoRead (st, b)), echoR (st.lineR + echoRead (st, b)), toL (c.shaped[Chunk::echoLeft]),
          toR (c.shaped[Chunk::echoRight]), smoothing (b.smoothing), feedback (b.feedback), fl (st.f.feedback[0]),
          fr (st.f.feedback[1])
    {
    }

    void operator() (int j) noexcept
    {
        fl += (echoR[j] - fl) * smoothing;
        fr += (echoL[j] - fr) * smoothing;
        toL[j] = feedback * fl;
        toR[j] = feedback * fr;
    }

    void store (Loop& st) const noexcept
    {
        st.f.feedback[0] = fl;
        st.f.feedback[1] = fr;
    }
};

// The echo's second half: each line written with the other's darkened, softly saturated echo
// (ping-pong), its loudest value kept.
inline void writeLines (Loop& st, const Block& b, const float* __restrict left, const float* __restrict right, int m,
                        Chunk& c) noexcept
{
    float* __restrict toL = c.shaped[Chunk::echoLeft];
    float* __restrict toR = c.shaped[Chunk::echoRight];
    for (int j = 0; j < m; ++j)
    {
        toL[j] = left[j] + toL[j];
        toR[j] = right[j] + toR[j];
    }
    // The padding holds tanh (0) = 0.
    Floats4 peak {};
    for (int j = 0; j < m; j += 4)
        peak = lanes::max4 (lanes::max4 (peak, lanes::abs4 (lanes::load4 (toL + j))), lanes::abs4 (lanes::load4 (toR + j)));
    st.linePeak = std::max (st.linePeak, lanes::largest (peak));
    std::copy (toL, toL + m, st.lineL + st.w);
    std::copy (toR, toR + m, st.lineR + st.w);
    st.w += m;
    if (st.w >= b.lineLength)
        st.w = 0;
}

// The saturation's make-up gain, the 24 dB/octave low-pass, the key resonator and the
// high-pass on left and right, then everything below 150 Hz made mono: the make-up gain over the
// chunk, the filters as one pipeline (see FilterPipeline), alongside (j) for every sample between
// its steps.
template <bool Resonator, typename Alongside>
inline void filterLanes (Loop& st, const Block& b, Chunk& c, int m, float* outL, float* outR, Alongside&& alongside) noexcept
{
    float* __restrict inL = c.shaped[Chunk::saturationLeft];
    float* __restrict inR = c.shaped[Chunk::saturationRight];
    for (int j = 0; j < m; ++j)
    {
        inL[j] *= b.makeUp;
        inR[j] *= b.makeUp;
    }
    FilterPipeline<Resonator> filters (b.lowPass, b.resonator, b.highPass, b.sideHighPass);
    filters.load (st.f);
    filters.run (inL, inR, m, outL, outR, alongside);
    filters.store (st.f);
    std::fill (outL + m, outL + padded (m), 0.0f);
    std::fill (outR + m, outR + padded (m), 0.0f);
}

// The duck's clock, sample by sample: restarted where a kick starts.
struct DuckClock
{
    KickStarts kicks;
    int from, nextKick;
    double t, secondsPerSample;
    double* times;

    DuckClock (const Loop& st, const Block& b, KickStarts k, int chunkStart, Chunk& c) noexcept
        : kicks (k), from (chunkStart), nextKick (st.nextKick), t (st.t), secondsPerSample (b.secondsPerSample), times (c.t)
    {
    }

    void operator() (int j) noexcept
    {
        while (nextKick < kicks.count && kicks.positions[nextKick] == from + j)
        {
            t = 0.0;
            ++nextKick;
        }
        times[j] = t;
        t += secondsPerSample;
    }

    void store (Loop& st) const noexcept
    {
        st.t = t;
        st.nextKick = nextKick;
    }
};

// Whether any of the chunk's samples lies in the duck's swell (as duckGains judges it), four
// at a time: the padding after m holds the clock past the chunk, where a swell only costs the
// cosines of lanes nobody reads.
inline bool swells (const Block& b, const Chunk& c, int m) noexcept
{
    const Doubles4 zero {}, release = zero + b.release;
    lanes::Masks4 any {};
    for (int j = 0; j < m; j += 4)
    {
        const Doubles4 u = lanes::load4 (c.t + j) - 0.015;
        any |= lanes::less (zero, u) & lanes::less (u, release);
    }
    return (any[0] | any[1] | any[2] | any[3]) != 0;
}

// The duck's gains from its clock: where the chunk swells, the swell's cosines first over
// sixteen lanes at a time (a division and a long polynomial chain per lane, four vectors of
// them side by side), then the gains four at a time.
template <bool Ramped>
inline void duckPass (const Loop& st, const Block& b, const Ramps& ramps, int from, int m, Chunk& c) noexcept
{
    static_assert (chunkLength % 16 == 0);
    std::fill (c.t + m, c.t + padded (m, 16), st.t);
    if (swells (b, c, m))
        for (int j = 0; j < m; j += 16)
        {
            lanes::Doubles16 t;
            std::memcpy (&t, c.t + j, sizeof t);
            const lanes::Doubles16 cosine = swellCosine (b.release, t);
            std::memcpy (c.cosines + j, &cosine, sizeof cosine);
        }
    if constexpr (Ramped)
    {
        std::copy (ramps.levels + from, ramps.levels + from + m, c.levels);
        std::copy (ramps.ducks + from, ramps.ducks + from + m, c.ducks);
        std::fill (c.levels + m, c.levels + padded (m), 0.0f);
        std::fill (c.ducks + m, c.ducks + padded (m), 0.0f);
    }
    const Doubles4 fixedScale = Doubles4 {} + b.scale;
    const Floats4 fixedDuck = Floats4 {} + b.duck;
    for (int j = 0; j < m; j += 4)
    {
        Doubles4 scale = fixedScale;
        Floats4 duck = fixedDuck;
        if constexpr (Ramped)
        {
            scale = __builtin_convertvector (lanes::load4 (c.levels + j), Doubles4) * levelScale;
            duck = lanes::load4 (c.ducks + j);
        }
        const auto cosines = [&] { return lanes::load4 (c.cosines + j); };
        lanes::store4 (c.gain + j, duckGains (scale, duck, b.release, lanes::load4 (c.t + j), cosines));
    }
}

// The duck applied; the peaks before and after it.
inline void applyDuck (Loop& st, int m, Chunk& c, float* left, float* right) noexcept
{
    for (int j = 0; j < m; j += 4)
    {
        Floats4 l = lanes::load4 (c.left + j), r = lanes::load4 (c.right + j);
        st.levelPeak = lanes::max4 (lanes::max4 (st.levelPeak, lanes::abs4 (l)), lanes::abs4 (r));
        const Floats4 g = lanes::load4 (c.gain + j);
        l *= g;
        r *= g;
        st.peak = lanes::max4 (lanes::max4 (st.peak, lanes::abs4 (l)), lanes::abs4 (r));
        lanes::store4 (c.left + j, l);
        lanes::store4 (c.right + j, r);
    }
    std::copy (c.left, c.left + m, left);
    std::copy (c.right, c.right + m, right);
}

// The passes over the reverb's output in place, chunk by chunk, specialised for the delay, the
// resonator and ramping gains so none is a branch inside them.
template <bool Delay, bool Resonator, bool Ramped>
void run (Loop& st, const Block& b, const Ramps& ramps, float* left, float* right, int numSamples, KickStarts kicks) noexcept
{
    Chunk c;
    for (int from = 0; from < numSamples;)
    {
        int m = std::min (numSamples - from, b.chunk);
        if constexpr (Delay)
            m = std::min ({ m, b.lineLength - st.w, b.lineLength - echoRead (st, b) });
        if constexpr (Delay)
            echoInputs (st, b, left + from, right + from, m, c);
        else
            saturationInputs (b, left + from, right + from, m, c);
        saturate (c, Chunk::saturationLeft, Chunk::echoLeft, m);

        // The recursions of the echo's feedback and of the duck's clock run alongside the filters.
        EchoFeedback feedback (st, b, c);
        DuckClock clock (st, b, kicks, from, c);
        filterLanes<Resonator> (st, b, c, m, c.left, c.right, [&] (int j) {
            if constexpr (Delay)
                feedback (j);
            clock (j);
        });
        clock.store (st);
        if constexpr (Delay)
        {
            feedback.store (st);
            saturate (c, Chunk::echoLeft, Chunk::echoRight + 1, m);
            writeLines (st, b, left + from, right + from, m, c);
        }
        duckPass<Ramped> (st, b, ramps, from, m, c);
        applyDuck (st, m, c, left + from, right + from);
        from += m;
    }
}

} // namespace tw::rumble
