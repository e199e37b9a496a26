#include "engine/FastMath.h"
#include "engine/KickEngine.h"
#include "engine/StateVariableFilter.h"
#include "engine/Tuning.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

float KickEngine::renderRumble (const Settings& s, double bpm, int numSamples)
{
    float* left = rumbleBuffer.getWritePointer (0);
    float* right = rumbleBuffer.getWritePointer (1);

    if (! s.rmb_on || s.rmb_level <= 0.0f)
    {
        // Switched off: everything keeps its state, only the duck clock runs on.
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        timeSinceKick += numSamples / sampleRate;
        return 0.0f;
    }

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

    // Per-block values. The tempo floor of 40 BPM (which also catches 0, negative and NaN
    // tempi) keeps one beat inside the 2.5 s lines.
    const int lineLength = (int) delayLeft.size();
    const bool delayOn = s.rmb_delay > 0;
    const double beats = delayBeats[std::clamp (s.rmb_delay, 0, 5)];
    const double tempo = bpm > 40.0 ? bpm : 40.0;
    const int n = (int) (beats * 60.0 / tempo * sampleRate);
    const int D = n > 0 ? std::min (n, lineLength - 2) : 1;

    const double fk = keyFrequency (s);
    const auto lowPass = SvfCoefficients::make (s.rmb_lp, 1.604f, sampleRate);
    const auto resonator = SvfCoefficients::make (fk, 0.218f, sampleRate);
    const double highPassHz = std::max (0.55 * fk, 24.0);
    const auto highPass = SvfCoefficients::make (highPassHz, 1.802f, sampleRate);
    lastRumble = { D, fk, highPassHz };
    const auto sideHighPass = SvfCoefficients::make (150.0, 1.802f, sampleRate);
    const bool tune = s.rmb_tune;

    const float preGain = 1.0f + 14.0f * s.rmb_drive;
    const float makeUp = 1.0f / (1.0f + 2.0f * s.rmb_drive);
    const float smoothing = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 500.0 / sampleRate));
    const float feedback = s.rmb_feedback;
    const double release = std::max (s.rmb_release / 1000.0, 0.01);
    const double scale = s.rmb_level * 0.17;
    const float duck = s.rmb_duck;
    const double T = 1.0 / sampleRate;

    float* lineL = delayLeft.data();
    float* lineR = delayRight.data();
    int w = delayWrite;
    int nextKick = 0;
    double t = timeSinceKick;
    float peak = 0.0f;
    float linePeak = 0.0f;   // loudest value written into the delay lines
    float levelPeak = 0.0f;  // loudest rumble before the duck

    // Filter states live in locals for the loop: the output stores could otherwise alias them
    // and force a reload on every sample.
    float fb[2] { feedbackFilter[0], feedbackFilter[1] };
    float lp[2][2][2], tn[2][2], hp[2][2][2], side[2] { sideState[0], sideState[1] };
    std::copy (&lowPassState[0][0][0], &lowPassState[0][0][0] + 8, &lp[0][0][0]);
    std::copy (&tuneState[0][0], &tuneState[0][0] + 4, &tn[0][0]);
    std::copy (&highPassState[0][0][0], &highPassState[0][0][0] + 8, &hp[0][0][0]);

    // The delay and the resonator are chosen once for the block.
    const auto run = [&] (auto withDelay, auto withResonator)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            while (nextKick < numKickPositions && kickPositions[(size_t) nextKick] == i)
            {
                t = 0.0;
                ++nextKick;
            }

            float L = left[i], R = right[i];

            if constexpr (decltype (withDelay)::value)
            {
                int r = w - D;
                if (r < 0)
                    r += lineLength;
                const float tl = lineL[r], tr = lineR[r];
                // Each line is fed by the darkened, softly saturated echo of the other: ping-pong.
                fb[0] += (tr - fb[0]) * smoothing;
                fb[1] += (tl - fb[1]) * smoothing;
                lineL[w] = L + fastmath::tanh (feedback * fb[0]);
                lineR[w] = R + fastmath::tanh (feedback * fb[1]);
                linePeak = std::max ({ linePeak, std::abs (lineL[w]), std::abs (lineR[w]) });
                if (++w >= lineLength)
                    w = 0;
                L += 0.8f * tl;
                R += 0.8f * tr;
            }

            const auto shape = [&] (int ch, float x)
            {
                x = fastmath::tanh (x * preGain) * makeUp;
                x = cascade<false> (lowPass, lp[ch], x);
                if constexpr (decltype (withResonator)::value)
                    x += 1.5f * svfTick (resonator, tn[ch][0], tn[ch][1], x).band;
                return cascade<true> (highPass, hp[ch], x);
            };
            L = shape (0, L);
            R = shape (1, R);

            // Everything below 150 Hz is mono.
            const float mid = 0.5f * (L + R);
            const float sideSignal = svfTick (sideHighPass, side[0], side[1], 0.5f * (L - R)).high;
            L = mid + sideSignal;
            R = mid - sideSignal;

            // Held down for 15 ms after each kick, then a half-cosine swell over the release.
            const double u = t - 0.015;
            double env = 0.0;
            if (u <= 0.0)
                env = 1.0;
            else if (u < release)
                env = 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * u / release));
            const float gain = (float) (scale * (1.0 - duck * env));

            levelPeak = std::max ({ levelPeak, std::abs (L), std::abs (R) });
            left[i] = L * gain;
            right[i] = R * gain;
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            t += T;
        }
    };

    using yes = std::true_type;
    using no = std::false_type;
    if (delayOn)
        tune ? run (yes {}, yes {}) : run (yes {}, no {});
    else
        tune ? run (no {}, yes {}) : run (no {}, no {});

    feedbackFilter[0] = fb[0];
    feedbackFilter[1] = fb[1];
    sideState[0] = side[0];
    sideState[1] = side[1];
    std::copy (&lp[0][0][0], &lp[0][0][0] + 8, &lowPassState[0][0][0]);
    std::copy (&tn[0][0], &tn[0][0] + 4, &tuneState[0][0]);
    std::copy (&hp[0][0][0], &hp[0][0][0] + 8, &highPassState[0][0][0]);

    // A kick placed exactly at the block end sounds from the next block's first sample, so its
    // duck starts there too.
    if (nextKick < numKickPositions && kickPositions[(size_t) nextKick] >= numSamples)
        t = 0.0;

    delayWrite = w;
    if (delayOn)
        quietLineWrites = linePeak < 3.0f * rumbleQuietLevel ? std::min (quietLineWrites + numSamples, lineLength) : 0;
    quietRumble = levelPeak * (float) scale < rumbleQuietLevel ? std::min (quietRumble + numSamples, (int) sampleRate) : 0;
    timeSinceKick = t;
    return peak;
}

} // namespace tw
