#include "engine/Rumble.h"

#include "engine/CpuDispatch.h"
#include "engine/EngineConstants.h"
#include "engine/RumblePasses.h"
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

} // namespace

// A dark, fully wet space of moderate width.
juce::Reverb::Parameters Rumble::reverbParameters (float roomSize)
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

void Rumble::prepare (double newSampleRate, int maxBlockSize, bool withLines)
{
    sampleRate = newSampleRate;
    output.setSize (2, maxBlockSize);
    if (! withLines)
    {
        delayLeft = {};
        delayRight = {};
        reset();
        return;
    }
    const auto lineLength = (size_t) (lineSeconds * sampleRate) + 8;
    delayLeft.assign (lineLength, 0.0f);
    delayRight.assign (lineLength, 0.0f);
    // The reverb smooths its gains from the values it holds when the rate is set. Starting
    // from its own defaults (dry level 0.4) would leak 10 ms of dry kick into the rumble of
    // the first block, which is the whole of an offline hit render, so it starts from the
    // rumble's own settings instead.
    reverb.setParameters (reverbParameters (roomSize (Settings {})));
    reverb.setSampleRate (sampleRate);
    reset();
}

Rumble::State Rumble::freshState() const noexcept
{
    State fresh;
    fresh.quietLineWrites = (int) delayLeft.size();
    fresh.quietRumble = (int) sampleRate;
    return fresh;
}

void Rumble::reset() noexcept
{
    state = freshState();
    reverb.reset();
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
}

void Rumble::skip (int numSamples) noexcept
{
    state.timeSinceKick += numSamples / sampleRate;
}

bool Rumble::isIdle (const Settings& s) const noexcept
{
    if (delayLeft.empty())
        return true;   // prepared without its lines: it never sounds
    if (! reverb.isQuiet() || (s.rmb_delay > 0 && state.quietLineWrites < (int) delayLeft.size()))
        return false;
    // The rumble's filters ring for well under 100 ms (the key resonator at 20 Hz the longest):
    // their states must have shown below the level at the output for that long.
    return state.quietRumble >= (int) (0.1 * sampleRate);
}

double Rumble::delaySeconds (const Settings& s, double bpm) noexcept
{
    const double beats = delayBeats[std::clamp (s.rmb_delay, 0, 5)];
    const double tempo = bpm > 40.0 ? bpm : 40.0;
    return beats * 60.0 / tempo;
}

double Rumble::settlingSeconds (const Settings& s, double bpm, double decibels) noexcept
{
    const auto decayTime = [decibels] (double loopGain, double loopSeconds)
    {
        if (loopGain <= 0.0 || loopSeconds <= 0.0)
            return 0.0;
        return loopGain >= 1.0 ? HUGE_VAL : decibels / (-20.0 * std::log10 (loopGain)) * loopSeconds;
    };

    const double room = roomBase + roomPerDecay * s.rmb_decay;
    double seconds = decayTime (RumbleReverb::combLoopGain (room), RumbleReverb::longestCombSeconds());
    if (s.rmb_delay > 0)
        seconds = std::max (seconds, decayTime (std::abs (s.rmb_feedback), delaySeconds (s, bpm)));
    return seconds;
}

void Rumble::feedReverb (const Settings& s, const float* kick, bool voicesSounding, int numSamples)
{
    float* left = output.getWritePointer (0);
    float* right = output.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
        left[i] = right[i] = 0.5f * kick[i];

    const float room = roomSize (s);
    if (std::abs (room - state.lastRoomSize) > 0.0001f)
    {
        reverb.setParameters (reverbParameters (room));
        state.lastRoomSize = room;
    }
    // With no voice sounding the rumble may be dying away: the reverb then watches whether
    // its contents have fallen silent (see isQuiet).
    reverb.processStereo (left, right, numSamples, voicesSounding ? 0.0f : reverbQuietLevel);
}

float Rumble::process (const Settings& s, double bpm, LevelRamps& ramps, const float* kick, bool voicesSounding,
                       std::span<const int> kickStarts, int numSamples) noexcept
{
    float* left = output.getWritePointer (0);
    float* right = output.getWritePointer (1);

    if (isOff (s, ramps) || delayLeft.empty())
    {
        // Switched off (or prepared without its lines): everything keeps its state, only the
        // duck clock runs on.
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        skip (numSamples);
        return 0.0f;
    }

    feedReverb (s, kick, voicesSounding, numSamples);

    // Per-block values.
    rumble::Block b;
    b.lineLength = (int) delayLeft.size();
    b.delayOn = s.rmb_delay > 0;
    const int n = (int) (delaySeconds (s, bpm) * sampleRate);
    b.delaySamples = n > 0 ? std::min (n, b.lineLength - 2) : 1;
    // A chunk's echo reads must all lie behind the samples it writes: no further back than the
    // delay, and no further round the line than its length less the delay.
    b.chunk = b.delayOn ? std::min ({ rumble::chunkLength, b.delaySamples, b.lineLength - b.delaySamples })
                        : rumble::chunkLength;

    const double fk = keyFrequency (s);
    b.lowPass = lowPassFilter.get (s.rmb_lp, 1.604f, sampleRate);
    b.resonator = resonatorFilter.get (fk, 0.218f, sampleRate);
    const double highPassHz = std::max (0.55 * fk, 24.0);
    b.highPass = highPassFilter.get (highPassHz, sound::gentleDamping, sampleRate);
    state.last = { b.delaySamples, fk, highPassHz };
    b.sideHighPass = sideFilter.get (150.0, sound::gentleDamping, sampleRate);
    b.tune = s.rmb_tune;

    b.preGain = 1.0f + 14.0f * s.rmb_drive;
    b.makeUp = 1.0f / (1.0f + 2.0f * s.rmb_drive);
    b.smoothing = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 500.0 / sampleRate));
    b.feedback = s.rmb_feedback;
    b.release = std::max (s.rmb_release / 1000.0, 0.01);
    b.scale = s.rmb_level * rumble::levelScale;
    b.duck = s.rmb_duck;
    b.secondsPerSample = 1.0 / sampleRate;

    rumble::Loop st;
    st.f = state.filters;
    st.lineL = delayLeft.data();
    st.lineR = delayRight.data();
    st.w = state.delayWrite;
    st.t = state.timeSinceKick;

    // Moved, the level and the duck depth ramp; the loudest level of
    // the block (a ramp runs one way) stands for it when the quiet level is judged.
    const bool ramped = ramps.ramping (LevelRamps::rumbleLevelRamp) || ramps.ramping (LevelRamps::duckRamp);
    rumble::Ramps moving;
    double loudestScale = b.scale;
    if (ramped)
    {
        moving = { ramps.valuesOrFill (LevelRamps::rumbleLevelRamp, numSamples),
                   ramps.valuesOrFill (LevelRamps::duckRamp, numSamples) };
        loudestScale = std::max (moving.levels[0], moving.levels[numSamples - 1]) * rumble::levelScale;
    }

    const rumble::KickStarts kicks { kickStarts.data(), (int) kickStarts.size() };
    const auto loop = [&] (auto delay, auto resonator, auto withRamps)
    {
        isa::dispatch ([&] {
            rumble::run<decltype (delay)::value, decltype (resonator)::value, decltype (withRamps)::value> (
                st, b, moving, left, right, numSamples, kicks);
        });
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

    state.filters = st.f;

    // A kick placed exactly at the block end sounds from the next block's first sample, so its
    // duck starts there too.
    if (st.nextKick < kicks.count && kicks.positions[st.nextKick] >= numSamples)
        st.t = 0.0;

    state.delayWrite = st.w;
    if (b.delayOn)
        state.quietLineWrites = st.linePeak < 3.0f * quietLevel ? std::min (state.quietLineWrites + numSamples, b.lineLength) : 0;
    const float levelPeak = lanes::largest (st.levelPeak);
    state.quietRumble = levelPeak * (float) loudestScale < quietLevel ? std::min (state.quietRumble + numSamples, (int) sampleRate) : 0;
    state.timeSinceKick = st.t;
    return lanes::largest (st.peak);
}

} // namespace tw
