#pragma once

// The maths of one kick voice, sample by sample: its state, the constants a block's settings
// give it, and each layer's step. The live voices (KickVoices.cpp) and the voice table's
// renderer (VoiceTable.cpp) both run these very functions, so a table holds exactly the values
// the live voice computes.

#include "engine/EngineConstants.h"
#include "engine/LevelRamps.h"
#include "engine/StateVariableFilter.h"
#include "engine/Xorshift.h"
#include "model/SampleData.h"
#include "model/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw::voice
{

constexpr float twoPiF = 6.2831853071795864769f;
constexpr float eToMinus6 = 0.0024787521766663585f;   // e^-6

enum ClickType { beater, tick, noise, wood, metal, snap };

// Indices outside the table play as Snap.
inline int clickTypeOf (const Settings& s) noexcept
{
    return s.click_type >= beater && s.click_type < snap ? s.click_type : (int) snap;
}

struct VoiceState
{
    bool active = false;
    // Every block this voice sounded in had the same voice settings and no level ramp: its
    // state is the one a voice table of those settings holds.
    bool steady = true;
    bool fromTable = false;   // its last call began from the table
    int rendered = 0;   // samples rendered since it started
    double time = 0.0;
    double bodyPhase = 0.0;
    float velocityGain = 1.0f;
    float frequency = 50.0f;
    float glideFrom = 50.0f;
    float glideTime = 0.0f;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    float metalPhase[6] {};
    float beaterPhase = 0.0f;
    float impulse = 1.0f;
    float filterState[4] {};
    std::uint32_t noiseState = 1234567u;
    double samplePosition = 0.0;
};

// A voice as a kick starts it at a frequency, before its velocity, glide and noise seed.
inline VoiceState startedVoice (const Settings& s, const SampleData* layer, float frequency) noexcept
{
    VoiceState v;
    v.active = true;
    v.bodyPhase = s.phase / 360.0;
    v.frequency = v.glideFrom = frequency;
    if (layer != nullptr)
        v.samplePosition = s.smp_start * layer->buffer.getNumSamples();
    return v;
}

// Everything a voice's samples need that depends only on the Settings, the sample rate and the
// sample layer: computed once per call, outside the sample loop.
struct VoiceConstants
{
    float secondsPerSample, sampleRateF;
    double secondsPerSampleD;       // the same in double, for the voice's clock and phase
    // The envelopes' times in seconds: the body's attack, hold and decay; the sub's decay and
    // fade-in; the click's decay and the window it sounds in; the sample layer's decay; the pitch
    // drop's time.
    float attack, hold, decay, subDecay, subFade, clickDecay, clickWindow, sampleDecay, pitchTime;
    double endTime;                 // the longest layer's length + 0.01 s
    float pitchBend, pitchSemis, maxFrequency, decayCurve;
    float pitchSettled;             // from here on the pitch ratio rounds to exactly 1
    float bodyGain, clickGain, sampleGain, subGain;
    // While levels ramp: their values from the voice's first sample of the call on.
    const float* bodyGains = nullptr;
    const float* clickGains = nullptr;
    const float* sampleGains = nullptr;
    const float* subGains = nullptr;
    bool ramped = false;
    bool driveSub;
    int click;                      // ClickType
    float tone, metalSteps[6];
    SvfCoefficients f0, f1, fw;
    const float* sampleFrames = nullptr;   // null: no sample term
    int sampleLength = 0;
    double sampleStep = 1.0;            // sample frames per output sample, pitch included
};

// The constants of a call that renders numSamples samples from blockOffset on; ramps null (or
// not moving the layer levels) for steady levels. The click filters' coefficients come through
// the caches, which keep them while their settings hold still.
VoiceConstants voiceConstants (const Settings& s, double sampleRate, const SampleData* layer, const LevelRamps* ramps,
                               int blockOffset, int numSamples, SvfCoefficientCache (&clickFilters)[3]) noexcept;

// The argument of the exponential in the body's and the sub's shaped decays at x
// (decaySegment in VoiceChunk.h).
inline float decayShapeArgument (float x)
{
    return -6.0f * x;
}

// decaySegment needs the exponential at x.
inline bool segmentShapes (float x)
{
    return ! (x >= 1.0f) & ! (x <= 0.0f);
}

inline float nextNoise (std::uint32_t& state)
{
    state = xorshift32 (state);
    return (float) state * 4.656612873077392578125e-10f - 1.0f;   // x * 2^-31 - 1
}

// The body's frequency before the pitch drop at voice time t: the glide from the previous kick's
// pitch while it runs.
inline float glideBase (const VoiceState& v, float t) noexcept
{
    if (v.glideTime > 0.0f && t < v.glideTime)
    {
        const float u = std::clamp (t / v.glideTime, 0.0f, 1.0f);
        return v.glideFrom * std::pow (v.frequency / v.glideFrom, (3.0f - 2.0f * u) * u * u);
    }
    return v.frequency;
}

// The body wave from its phase (in radians) and the sine s of it; wave 4, a sine of the phase
// bent by s, is computed in lanes over a chunk (VoiceChunk.h).
template <int Wave>
inline float bodyWave (float s) noexcept
{
    static_assert (Wave != 4);
    if constexpr (Wave == 1)      return s + 0.25f * (s * s - 0.5f);
    else if constexpr (Wave == 2) return std::asin (std::clamp (s, -1.0f, 1.0f)) * 0.63661977236758134f;
    else if constexpr (Wave == 3) return std::tanh (2.5f * s) * (1.0f / 0.98661429815143f);
    else                          return s;
}

// The argument of wave 4's sine.
inline float bentPhase (float phase, float s) noexcept
{
    return phase + 0.35f * s;
}

// The click sounds at voice time t (and its state moves) only inside its window. Time only
// grows, so once this is false for a voice it stays false.
inline bool clickSounds (const VoiceConstants& c, float t) noexcept
{
    return t < c.clickWindow && c.clickGain > 0.0f;
}

// The click's exponentials: its decay at voice time t, and the beater's two.
inline float clickDecayArgument (const VoiceConstants& c, float t) noexcept
{
    return -sound::fortyDecibelDecay * t / c.clickDecay;
}

inline float beaterRiseArgument (float t) noexcept
{
    return -t / 0.0015f;
}

inline float beaterBurstArgument (float t) noexcept
{
    return -t / 0.001f;
}

// The beater's phase moved on by its rising pitch, from rise = std::exp (beaterRiseArgument (t)).
inline float nextBeaterPhase (VoiceState& v, const VoiceConstants& c, float rise) noexcept
{
    const float bp = v.beaterPhase + (3.0f * rise + 1.0f) * c.tone * c.secondsPerSample;
    v.beaterPhase = bp - std::floor (bp);
    return v.beaterPhase;
}

// The beater's tone from the sine of its phase and burst = std::exp (beaterBurstArgument (t)),
// with its burst of noise.
inline float beaterTone (VoiceState& v, float sine, float burst) noexcept
{
    return sine + burst * 0.3f * nextNoise (v.noiseState);
}

// The click of its type before its decay, at voice time t inside its window.
template <int Click>
inline float clickTone (VoiceState& v, const VoiceConstants& c, float t) noexcept
{
    const float k = v.impulse;
    v.impulse = 0.0f;
    if constexpr (Click == beater)
    {
        const float phase = nextBeaterPhase (v, c, std::exp (beaterRiseArgument (t)));
        return beaterTone (v, std::sin (twoPiF * phase), std::exp (beaterBurstArgument (t)));
    }
    else if constexpr (Click == tick)
    {
        return 4.0f * svfTick (c.f1, v.filterState[0], v.filterState[1], k).band;
    }
    else if constexpr (Click == noise)
    {
        return 1.6f * svfTick (c.f1, v.filterState[0], v.filterState[1], nextNoise (v.noiseState)).band;
    }
    else if constexpr (Click == wood)
    {
        const float b1 = svfTick (c.f1, v.filterState[0], v.filterState[1], k).band;
        const float b2 = svfTick (c.fw, v.filterState[2], v.filterState[3], k).band;
        return 9.0f * (b1 + 0.6f * b2);
    }
    else if constexpr (Click == metal)
    {
        float sum = 0.0f;
        for (int j = 0; j < 6; ++j)
        {
            sum += v.metalPhase[j] < 0.5f ? 1.0f : -1.0f;
            const float p = v.metalPhase[j] + c.metalSteps[j];
            v.metalPhase[j] = p - std::floor (p);
        }
        return 1.4f * svfTick (c.f0, v.filterState[0], v.filterState[1], sum / 6.0f).high;
    }
    else
    {
        const float hiss = svfTick (c.f0, v.filterState[0], v.filterState[1], nextNoise (v.noiseState)).high;
        const float ring = svfTick (c.f1, v.filterState[2], v.filterState[3], k).band;
        return hiss * std::exp (-sound::fortyDecibelDecay * t / (0.6f * c.clickDecay)) + 3.0f * ring;
    }
}

// The click of its type, with its own decay; silent past its window.
template <int Click>
inline float clickLayer (VoiceState& v, const VoiceConstants& c, float t) noexcept
{
    if (! clickSounds (c, t))
        return 0.0f;
    const float g = std::exp (clickDecayArgument (c, t));
    return g * clickTone<Click> (v, c, t);
}

// The sample layer, read with linear interpolation, held to its end and faded over the last
// 15 % of its decay.
inline float sampleLayer (VoiceState& v, const VoiceConstants& c, float t) noexcept
{
    if (c.sampleFrames == nullptr)
        return 0.0f;
    const int j = (int) v.samplePosition;
    if (j >= c.sampleLength - 1)
        return 0.0f;
    const float frac = (float) (v.samplePosition - j);
    const float y = c.sampleFrames[j] + (c.sampleFrames[j + 1] - c.sampleFrames[j]) * frac;
    const float x = t / c.sampleDecay;
    const float gain = x < 0.85f ? 1.0f : (x < 1.0f ? (1.0f - x) / 0.15f : 0.0f);
    v.samplePosition += c.sampleStep;
    return y * gain;
}

// The three layers of the kick, each already at its level, added in this order.
inline float layerSum (float bodyTerm, float clickTerm, float sampleTerm) noexcept
{
    return bodyTerm + clickTerm + sampleTerm;
}

// Adds one sample of a voice at voiceGain to the outputs, the sub into the kick when the drive
// takes it.
inline void addVoiceSample (const VoiceConstants& c, float voiceGain, float layers, float subPart, float& kickOut,
                            float& subOut) noexcept
{
    if (c.driveSub)
    {
        kickOut += voiceGain * (layers + subPart);
    }
    else
    {
        kickOut += voiceGain * layers;
        subOut += voiceGain * subPart;
    }
}

// Moves the voice on by one sample: the steal fade, then its time. False once it has ended.
inline bool advanceVoice (VoiceState& v, const VoiceConstants& c) noexcept
{
    ++v.rendered;
    if (v.fadeStep > 0.0f)
    {
        v.fadeGain -= v.fadeStep;
        if (v.fadeGain <= 0.0f)
            return false;
    }
    v.time += c.secondsPerSampleD;
    return ! (v.time > c.endTime);
}

} // namespace tw::voice
