#pragma once

// A voice's steady layers over a chunk of samples, pass by pass: the clock, the body's frequency,
// its phase, the body wave, its envelope, the sub and the sample layer. The recursions (time,
// phase, sample position) run serially and stay scalar; the C library's exponentials and sines
// run in lanes over the chunk (LibmLanes.h), bit for bit what the calls return, and every other
// value is the same float operations, in the same order, as a per-sample loop. The live voices
// (KickVoices.cpp) and the voice table's renderer (VoiceTable.cpp) both run these passes.

#include "engine/Lanes.h"
#include "engine/LibmLanes.h"
#include "engine/VoiceSynthesis.h"

#include <algorithm>
#include <cmath>

namespace tw::voice
{

constexpr int chunkLength = 32;

struct Chunk
{
    int length = 0;       // samples the voice sounds in this chunk: fewer than asked when it ends
    int padded = 0;       // length rounded up to whole groups of lanes: the passes in lanes run
                          // over these, on copies of the last sample's time and phase
    bool ended = false;   // the voice ended on the last of them
    float t[chunkLength];          // the voice's time at each sample
    float gain[chunkLength];       // velocity times steal fade at each sample
    float body[chunkLength], envelope[chunkLength], sub[chunkLength], sampled[chunkLength];
    double bodyPhase[chunkLength];        // the body's phase after each sample
    double samplePosition[chunkLength];   // the sample layer's position after each sample
};

// Fills the values from the chunk's length up to its padded length with the last one.
inline void padChunk (const Chunk& k, float* values) noexcept
{
    for (int i = k.length; i < k.padded; ++i)
        values[i] = values[k.length - 1];
}

// The clock over up to n samples (n > 0): each one's time and gain, the voice moved on past them
// (its end included).
inline void runClock (VoiceState& v, const VoiceConstants& c, Chunk& k, int n) noexcept
{
    k.length = n;
    k.ended = false;
    for (int i = 0; i < n; ++i)
    {
        k.t[i] = (float) v.time;
        k.gain[i] = v.velocityGain * v.fadeGain;
        if (! advanceVoice (v, c))
        {
            k.length = i + 1;
            k.ended = true;
            break;
        }
    }
    k.padded = (k.length + 3) & ~3;
    padChunk (k, k.t);
}

// The body's frequency at each time: the glide, then the pitch drop (its exp and exp2 over the
// samples up to the last inside its window), capped below the Nyquist frequency.
inline void bodyFrequencies (const VoiceState& v, const VoiceConstants& c, const float* t, float* f, int n) noexcept
{
    int window = 0;
    for (int i = 0; i < n; ++i)
        if (t[i] < c.pitchSettled)
            window = i + 1;

    float px[chunkLength], ratio[chunkLength];
    if (window > 0)
    {
        float e[chunkLength];
        for (int i = 0; i < window; ++i)
        {
            px[i] = t[i] / c.pitchTime;
            e[i] = -sound::fortyDecibelDecay * px[i];
        }
        libm::exp (e, e, window);
        for (int i = 0; i < window; ++i)
        {
            const float lin = std::max (1.0f - px[i], 0.0f);
            const float env = e[i] + (lin * lin - e[i]) * c.pitchBend;
            ratio[i] = env * c.pitchSemis;
        }
        libm::exp2 (ratio, ratio, window);
    }
    for (int i = 0; i < n; ++i)
    {
        const float r = i < window && t[i] < c.pitchSettled ? ratio[i] : 1.0f;
        f[i] = std::min (r * glideBase (v, t[i]), c.maxFrequency);
    }
}

// Moves the body's phase (in cycles) on by each sample's frequency; the phase in radians.
inline void bodyPhases (VoiceState& v, const VoiceConstants& c, const float* f, Chunk& k, float* phase) noexcept
{
    for (int i = 0; i < k.length; ++i)
    {
        v.bodyPhase += (double) f[i] * c.secondsPerSampleD;
        v.bodyPhase -= std::floor (v.bodyPhase);
        k.bodyPhase[i] = v.bodyPhase;
        phase[i] = twoPiF * (float) v.bodyPhase;
    }
    padChunk (k, phase);
}

template <int Wave>
inline void bodyWaves (const float* phase, const float* s, float* body, int n) noexcept
{
    if constexpr (Wave == 4)
    {
        float bent[chunkLength];
        for (int i = 0; i < n; ++i)
            bent[i] = bentPhase (phase[i], s[i]);
        libm::sin (bent, body, n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            body[i] = bodyWave<Wave> (s[i]);
    }
}

// e[i] = std::exp (decayShapeArgument (x[i])) wherever decaySegment needs it (elsewhere e is
// never read).
inline void decayExponentials (const float* x, float* e, int n) noexcept
{
    int shapes = 0;
    for (int i = 0; i < n; ++i)
    {
        e[i] = decayShapeArgument (x[i]);
        shapes |= segmentShapes (x[i]) ? 1 : 0;
    }
    if (shapes != 0)
        libm::exp (e, e, n);
}

using lanes::Floats4;
using lanes::Ints4;

// a where the mask is set, else b.
inline Floats4 pick (Ints4 mask, Floats4 a, Floats4 b) noexcept
{
    return (Floats4) (((Ints4) a & mask) | ((Ints4) b & ~mask));
}

inline Floats4 splat (float f) noexcept
{
    return Floats4 {} + f;
}

// The envelope of a decay segment running from x = 0 to x = 1, from e = std::exp (-6 x) (read only
// where segmentShapes (x)): curve 0 is a straight line from 1 to 0, curve 1 an exponential
// normalised to reach 0 at x = 1, which drops quickly and hangs on.
inline Floats4 decaySegment (Floats4 x, Floats4 e, float curve) noexcept
{
    const Floats4 lin = 1.0f - x;
    const Floats4 n = (e - eToMinus6) / (1.0f - eToMinus6);
    Floats4 y = lin + (n - lin) * curve;
    y = pick (x <= 0.0f, splat (1.0f), y);
    return pick (x >= 1.0f, Floats4 {}, y);
}

// Attack, hold and shaped decay of the body.
inline void bodyEnvelopes (const VoiceConstants& c, const float* t, float* envelope, int n) noexcept
{
    float x[chunkLength], e[chunkLength];
    for (int i = 0; i < n; ++i)
        x[i] = (t[i] - c.attack - c.hold) / c.decay;
    decayExponentials (x, e, n);
    for (int i = 0; i < n; i += 4)
    {
        const Floats4 ti = lanes::load4 (t + i);
        const Floats4 rising = ti / c.attack;
        Floats4 y = decaySegment (lanes::load4 (x + i), lanes::load4 (e + i), c.decayCurve);
        y = pick (ti < c.attack + c.hold, splat (1.0f), y);
        lanes::store4 (envelope + i, pick (ti < c.attack, rising, y));
    }
}

// The sub: the body's sine s, faded in over the sub fade (a smooth step of the clamped time) and
// decaying on its own curve.
inline void subLayers (const VoiceConstants& c, const float* t, const float* s, float* sub, int n) noexcept
{
    float x[chunkLength], e[chunkLength];
    for (int i = 0; i < n; ++i)
        x[i] = t[i] / c.subDecay;
    decayExponentials (x, e, n);
    for (int i = 0; i < n; i += 4)
    {
        Floats4 q = splat (1.0f);
        if (c.subFade > 0.0f)
        {
            const Floats4 v = lanes::load4 (t + i) / c.subFade;
            const Floats4 atLeast0 = pick (v < 0.0f, Floats4 {}, v);   // std::clamp: max, then min
            const Floats4 u = pick (1.0f < atLeast0, splat (1.0f), atLeast0);
            q = (3.0f - 2.0f * u) * u * u;
        }
        lanes::store4 (sub + i, lanes::load4 (s + i) * q * decaySegment (lanes::load4 (x + i), lanes::load4 (e + i), 0.7f));
    }
}

inline void sampleLayers (VoiceState& v, const VoiceConstants& c, Chunk& k) noexcept
{
    for (int i = 0; i < k.length; ++i)
    {
        k.sampled[i] = sampleLayer (v, c, k.t[i]);
        k.samplePosition[i] = v.samplePosition;
    }
}

// click[i] = clickLayer<Click> (v, c, t[i]) for i < n (n <= chunkLength, t rising), the voice's
// click state moved on as those calls move it: the exponentials and the beater's sine in lanes
// over the samples inside the window, the recursions sample by sample in between. Returns
// whether any of them is.
template <int Click>
inline bool clickLayers (VoiceState& v, const VoiceConstants& c, const float* t, float* click, int n) noexcept
{
    // Time only grows: the samples inside the window come first.
    int sounding = 0;
    while (sounding < n && clickSounds (c, t[sounding]))
        ++sounding;
    std::fill (click + sounding, click + n, 0.0f);
    if (sounding == 0)
        return false;

    float g[chunkLength];
    for (int i = 0; i < sounding; ++i)
        g[i] = clickDecayArgument (c, t[i]);
    libm::exp (g, g, sounding);
    if constexpr (Click == beater)
    {
        float rise[chunkLength], burst[chunkLength], phase[chunkLength];
        for (int i = 0; i < sounding; ++i)
        {
            rise[i] = beaterRiseArgument (t[i]);
            burst[i] = beaterBurstArgument (t[i]);
        }
        libm::exp (rise, rise, sounding);
        libm::exp (burst, burst, sounding);
        for (int i = 0; i < sounding; ++i)
            phase[i] = twoPiF * nextBeaterPhase (v, c, rise[i]);
        libm::sin (phase, phase, sounding);
        for (int i = 0; i < sounding; ++i)
            click[i] = g[i] * beaterTone (v, phase[i], burst[i]);
        v.impulse = 0.0f;
    }
    else
    {
        for (int i = 0; i < sounding; ++i)
            click[i] = g[i] * clickTone<Click> (v, c, t[i]);
    }
    return true;
}

// The layers that do not depend on the kick's noise, before their levels, over the chunk's
// samples (after runClock): the body wave, its envelope, the sub and the sample layer. Moves
// the body's phase and the sample position on.
template <int Wave>
inline void steadyLayers (VoiceState& v, const VoiceConstants& c, Chunk& k) noexcept
{
    const int n = k.padded;
    float f[chunkLength], phase[chunkLength], s[chunkLength];
    bodyFrequencies (v, c, k.t, f, n);
    bodyPhases (v, c, f, k, phase);
    libm::sin (phase, s, n);
    bodyWaves<Wave> (phase, s, k.body, n);
    bodyEnvelopes (c, k.t, k.envelope, n);
    subLayers (c, k.t, s, k.sub, n);
    sampleLayers (v, c, k);
}

} // namespace tw::voice
