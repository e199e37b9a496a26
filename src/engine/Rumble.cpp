#include "engine/FastMath.h"
#include "engine/KickEngine.h"
#include "engine/StateVariableFilter.h"
#include "engine/Tuning.h"

#include <algorithm>
#include <cmath>

namespace tw
{
namespace
{

// Delay lengths in beats (quarter notes) for the "Off", "1/32", "1/16", "1/8", "3/16" and
// "1/4" choices.
constexpr double delayBeats[] { 0.0, 0.125, 0.25, 0.5, 0.75, 1.0 };

// Two cascaded state-variable filters of the same kind: 24 dB/octave.
template <bool HighPass>
inline float cascade (const SvfCoefficients& c, float (&state)[2][2], float x) noexcept
{
    for (auto& st : state)
    {
        const auto o = svfTick (c, st[0], st[1], x);
        x = HighPass ? o.high : o.low;
    }
    return x;
}

} // namespace

// A dark, fully wet space of moderate width.
juce::Reverb::Parameters KickEngine::rumbleReverbParameters (float roomSize)
{
    juce::Reverb::Parameters p;
    p.roomSize = roomSize;
    p.damping = 0.92f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 0.6f;
    p.freezeMode = 0.0f;
    return p;
}

namespace
{

// What one block of rumble needs that stays fixed for the block.
struct RumbleBlock
{
    int lineLength, D;
    bool delayOn, tune;
    SvfCoefficients lowPass, resonator, highPass, sideHighPass;
    float preGain, makeUp, smoothing, feedback, duck;
    double release, scale, T;
};

// The rumble's running state, copied into locals for the sample loop: the output stores could
// otherwise alias the members and force a reload on every sample.
struct RumbleLoop
{
    float fb[2], lp[2][2][2], tn[2][2], hp[2][2][2], side[2];
    float* lineL;
    float* lineR;
    int w;
    double t;
    float peak = 0.0f;       // loudest rumble sample
    float linePeak = 0.0f;   // loudest value written into the delay lines
    float levelPeak = 0.0f;  // loudest rumble before the duck
};

// Each line is fed by the darkened, softly saturated echo of the other: ping-pong.
inline void echo (RumbleLoop& st, const RumbleBlock& b, float& L, float& R) noexcept
{
    int r = st.w - b.D;
    if (r < 0)
        r += b.lineLength;
    const float tl = st.lineL[r], tr = st.lineR[r];
    st.fb[0] += (tr - st.fb[0]) * b.smoothing;
    st.fb[1] += (tl - st.fb[1]) * b.smoothing;
    st.lineL[st.w] = L + fastmath::tanh (b.feedback * st.fb[0]);
    st.lineR[st.w] = R + fastmath::tanh (b.feedback * st.fb[1]);
    st.linePeak = std::max ({ st.linePeak, std::abs (st.lineL[st.w]), std::abs (st.lineR[st.w]) });
    if (++st.w >= b.lineLength)
        st.w = 0;
    L += 0.8f * tl;
    R += 0.8f * tr;
}

// Saturation, the 24 dB/octave low-pass, the key resonator and the high-pass, one channel.
template <bool Resonator>
inline float shape (RumbleLoop& st, const RumbleBlock& b, int ch, float x) noexcept
{
    x = fastmath::tanh (x * b.preGain) * b.makeUp;
    x = cascade<false> (b.lowPass, st.lp[ch], x);
    if constexpr (Resonator)
        x += 1.5f * svfTick (b.resonator, st.tn[ch][0], st.tn[ch][1], x).band;
    return cascade<true> (b.highPass, st.hp[ch], x);
}

// Held down for 15 ms after each kick, then a half-cosine swell over the release; scaled by
// the rumble's level.
inline float duckGain (double scale, float duck, double release, double t) noexcept
{
    const double u = t - 0.015;
    double env = 0.0;
    if (u <= 0.0)
        env = 1.0;
    else if (u < release)
        env = 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * u / release));
    return (float) (scale * (1.0 - duck * env));
}

// The rumble's level and duck depth while they ramp, from the block's first sample on.
struct RumbleRamps
{
    const float* levels = nullptr;
    const float* ducks = nullptr;
};

// The sample loop over the reverb's output in place, specialised for the delay, the
// resonator and ramping gains so none is a branch inside it.
template <bool Delay, bool Resonator, bool Ramped>
void runRumble (RumbleLoop& st, const RumbleBlock& b, const RumbleRamps& ramps, float* left, float* right,
                int numSamples, const int* kickPositions, int numKickPositions, int& nextKick) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        while (nextKick < numKickPositions && kickPositions[nextKick] == i)
        {
            st.t = 0.0;
            ++nextKick;
        }

        float L = left[i], R = right[i];
        if constexpr (Delay)
            echo (st, b, L, R);
        L = shape<Resonator> (st, b, 0, L);
        R = shape<Resonator> (st, b, 1, R);

        // Everything below 150 Hz is mono.
        const float mid = 0.5f * (L + R);
        const float sideSignal = svfTick (b.sideHighPass, st.side[0], st.side[1], 0.5f * (L - R)).high;
        L = mid + sideSignal;
        R = mid - sideSignal;

        const float gain = Ramped ? duckGain (ramps.levels[i] * 0.17, ramps.ducks[i], b.release, st.t)
                                  : duckGain (b.scale, b.duck, b.release, st.t);
        st.levelPeak = std::max ({ st.levelPeak, std::abs (L), std::abs (R) });
        left[i] = L * gain;
        right[i] = R * gain;
        st.peak = std::max ({ st.peak, std::abs (left[i]), std::abs (right[i]) });
        st.t += b.T;
    }
}

} // namespace

void KickEngine::feedRumbleReverb (const Settings& s, int numSamples)
{
    float* left = rumbleBuffer.getWritePointer (0);
    float* right = rumbleBuffer.getWritePointer (1);
    const float* kick = kickBuffer.getReadPointer (0);
    for (int i = 0; i < numSamples; ++i)
        left[i] = right[i] = 0.5f * kick[i];

    const float room = 0.35f + 0.63f * s.rmb_decay;
    if (std::abs (room - lastRoomSize) > 0.0001f)
    {
        reverb.setParameters (rumbleReverbParameters (room));
        lastRoomSize = room;
    }
    // With no voice sounding the rumble may be dying away: the reverb then watches whether
    // its contents have fallen silent (see isQuiet).
    reverb.processStereo (left, right, numSamples, anyVoiceActive() ? 0.0f : reverbQuietLevel);
}

float KickEngine::renderRumble (const Settings& s, double bpm, int numSamples)
{
    float* left = rumbleBuffer.getWritePointer (0);
    float* right = rumbleBuffer.getWritePointer (1);

    if (rumbleOff (s))
    {
        // Switched off: everything keeps its state, only the duck clock runs on.
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        timeSinceKick += numSamples / sampleRate;
        return 0.0f;
    }

    feedRumbleReverb (s, numSamples);

    // Per-block values. The tempo floor of 40 BPM (which also catches 0, negative and NaN
    // tempi) keeps one beat inside the 2.5 s lines.
    RumbleBlock b;
    b.lineLength = (int) delayLeft.size();
    b.delayOn = s.rmb_delay > 0;
    const double beats = delayBeats[std::clamp (s.rmb_delay, 0, 5)];
    const double tempo = bpm > 40.0 ? bpm : 40.0;
    const int n = (int) (beats * 60.0 / tempo * sampleRate);
    b.D = n > 0 ? std::min (n, b.lineLength - 2) : 1;

    const double fk = keyFrequency (s);
    b.lowPass = rumbleLowPass.get (s.rmb_lp, 1.604f, sampleRate);
    b.resonator = rumbleResonator.get (fk, 0.218f, sampleRate);
    const double highPassHz = std::max (0.55 * fk, 24.0);
    b.highPass = rumbleHighPass.get (highPassHz, 1.802f, sampleRate);
    lastRumble = { b.D, fk, highPassHz };
    b.sideHighPass = rumbleSide.get (150.0, 1.802f, sampleRate);
    b.tune = s.rmb_tune;

    b.preGain = 1.0f + 14.0f * s.rmb_drive;
    b.makeUp = 1.0f / (1.0f + 2.0f * s.rmb_drive);
    b.smoothing = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 500.0 / sampleRate));
    b.feedback = s.rmb_feedback;
    b.release = std::max (s.rmb_release / 1000.0, 0.01);
    b.scale = s.rmb_level * 0.17;
    b.duck = s.rmb_duck;
    b.T = 1.0 / sampleRate;

    RumbleLoop st;
    st.fb[0] = feedbackFilter[0];
    st.fb[1] = feedbackFilter[1];
    st.side[0] = sideState[0];
    st.side[1] = sideState[1];
    std::copy (&lowPassState[0][0][0], &lowPassState[0][0][0] + 8, &st.lp[0][0][0]);
    std::copy (&tuneState[0][0], &tuneState[0][0] + 4, &st.tn[0][0]);
    std::copy (&highPassState[0][0][0], &highPassState[0][0][0] + 8, &st.hp[0][0][0]);
    st.lineL = delayLeft.data();
    st.lineR = delayRight.data();
    st.w = delayWrite;
    st.t = timeSinceKick;

    // Moved, the level and the duck depth ramp; the loudest level of
    // the block (a ramp runs one way) stands for it when the quiet level is judged.
    const bool ramped = ramping (rumbleLevelRamp) || ramping (duckRamp);
    RumbleRamps moving;
    double loudestScale = b.scale;
    if (ramped)
    {
        moving = { rampOrFill (rumbleLevelRamp, numSamples), rampOrFill (duckRamp, numSamples) };
        loudestScale = std::max (moving.levels[0], moving.levels[numSamples - 1]) * 0.17;
    }

    int nextKick = 0;
    const auto loop = [&] (auto delay, auto resonator, auto withRamps)
    {
        runRumble<decltype (delay)::value, decltype (resonator)::value, decltype (withRamps)::value> (
            st, b, moving, left, right, numSamples, kickPositions.data(), numKickPositions, nextKick);
    };
    using yes = std::true_type;
    using no = std::false_type;
    const auto withShape = [&] (auto withRamps)
    {
        if (b.delayOn)
            b.tune ? loop (yes {}, yes {}, withRamps) : loop (yes {}, no {}, withRamps);
        else
            b.tune ? loop (no {}, yes {}, withRamps) : loop (no {}, no {}, withRamps);
    };
    ramped ? withShape (yes {}) : withShape (no {});

    feedbackFilter[0] = st.fb[0];
    feedbackFilter[1] = st.fb[1];
    sideState[0] = st.side[0];
    sideState[1] = st.side[1];
    std::copy (&st.lp[0][0][0], &st.lp[0][0][0] + 8, &lowPassState[0][0][0]);
    std::copy (&st.tn[0][0], &st.tn[0][0] + 4, &tuneState[0][0]);
    std::copy (&st.hp[0][0][0], &st.hp[0][0][0] + 8, &highPassState[0][0][0]);

    // A kick placed exactly at the block end sounds from the next block's first sample, so its
    // duck starts there too.
    if (nextKick < numKickPositions && kickPositions[(size_t) nextKick] >= numSamples)
        st.t = 0.0;

    delayWrite = st.w;
    if (b.delayOn)
        quietLineWrites = st.linePeak < 3.0f * rumbleQuietLevel ? std::min (quietLineWrites + numSamples, b.lineLength) : 0;
    quietRumble = st.levelPeak * (float) loudestScale < rumbleQuietLevel ? std::min (quietRumble + numSamples, (int) sampleRate) : 0;
    timeSinceKick = st.t;
    return st.peak;
}

} // namespace tw
