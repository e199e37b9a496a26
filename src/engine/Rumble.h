#pragma once

#include "engine/Lanes.h"
#include "engine/LevelRamps.h"
#include "engine/RumbleReverb.h"
#include "engine/StateVariableFilter.h"
#include "model/Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <span>
#include <vector>

namespace tw
{

// The rumble's filters' running state, copied as one into the sample loop's locals (the
// output stores could otherwise alias it and force a reload on every sample). The filters that
// run on both channels hold them in lanes: left, right and two unused.
struct RumbleFilters
{
    float feedback[2] {};                // the echo's darkening low-pass
    lanes::Floats4 lowPass[2][2] {};     // section, integrator
    lanes::Floats4 tune[2] {};           // the key resonator
    lanes::Floats4 highPass[2][2] {};
    float side[2] {};                    // the side signal's 150 Hz high-pass
};

// The rumble: the kick through a dark reverb and the tempo-synced ping-pong delay, saturated,
// low-passed, tuned to the key, high-passed, mono below 150 Hz and ducked after every kick.
class Rumble
{
public:
    // What the last rendered block used (rumble on).
    struct View
    {
        int delaySamples;
        double resonatorHz, highPassHz;
    };

    // Sizes the delay lines (2.5 s, one beat at the slowest tempo) and the reverb. Allocates.
    // Without withLines (an engine for renders that never play the rumble) neither is sized, and
    // the rumble renders silence whatever the settings say.
    void prepare (double sampleRate, int maxBlockSize, bool withLines = true);
    // Silences the reverb, the echoes and the filters, as prepare() leaves them.
    void reset() noexcept;

    // Renders one block from the chain's kick into left() and right(); kickStarts are the
    // samples where kicks started in this block (the duck restarts there). Returns the block's
    // peak. Switched off (isOff) it keeps its state, renders silence and only the duck runs on.
    float process (const Settings& s, double bpm, LevelRamps& ramps, const float* kick, bool voicesSounding,
                   std::span<const int> kickStarts, int numSamples) noexcept;
    // A block the engine skips as silent: only the duck's clock runs on.
    void skip (int numSamples) noexcept;

    const float* left() const noexcept  { return output.getReadPointer (0); }
    const float* right() const noexcept { return output.getReadPointer (1); }

    // The switch turns the rumble off at once (it freezes, as specified for the switch); a level
    // turned down to 0 fades out first.
    static bool isOff (const Settings& s, const LevelRamps& ramps) noexcept
    {
        return ! s.rmb_on || (ramps.target (LevelRamps::rumbleLevelRamp) <= 0.0f
                              && ! ramps.ramping (LevelRamps::rumbleLevelRamp));
    }

    // Died away as far as these settings let it sound. juce::Reverb's rounding (its guard against
    // subnormal numbers quantises to steps of 7.45e-9) keeps its combs circling small values for
    // ever, up to about 1e-5 at the longest decay: a floor the rumble never leaves, which reaches
    // its output near -100 dBFS. The rumble counts as died away once its reverb has fallen to that
    // floor and everything it feeds is below -90 dBFS.
    bool isIdle (const Settings& s) const noexcept;

    View view() const noexcept { return state.last; }

    // The reverb's room size for the rumble's decay setting.
    static float roomSize (const Settings& s) noexcept { return (float) roomBase + (float) roomPerDecay * s.rmb_decay; }
    // The echo's length in seconds; the tempo floor of 40 BPM (which also catches 0, negative and
    // NaN tempi) keeps one beat inside the lines.
    static double delaySeconds (const Settings& s, double bpm) noexcept;
    // Seconds the slowest feedback path takes to decay by the given dB: the reverb's longest comb
    // or the ping-pong echo (gain rmb_feedback once per delay), whichever rings longer. Both are
    // the small-signal gains; the saturation in the echo path only shortens it.
    static double settlingSeconds (const Settings& s, double bpm, double decibels) noexcept;

private:
    static constexpr double roomBase = 0.35, roomPerDecay = 0.63;
    static_assert ((float) roomBase == 0.35f && (float) roomPerDecay == 0.63f);
    static constexpr double lineSeconds = 2.5;
    static constexpr float reverbQuietLevel = 2.0e-5f;
    static constexpr float quietLevel = 3.0e-5f;

    static juce::Reverb::Parameters reverbParameters (float roomSize);
    void feedReverb (const Settings& s, const float* kick, bool voicesSounding, int numSamples);

private:
    struct State
    {
        RumbleFilters filters;
        int delayWrite = 0;
        double timeSinceKick = 10.0;
        View last { 1, 0.0, 0.0 };
        float lastRoomSize = -1.0f;
        int quietLineWrites = 0;   // samples in a row written into the delay lines below 3 x quietLevel
        int quietRumble = 0;       // samples in a row the unducked rumble stayed below quietLevel
    };
    // As reset() leaves it: the lines and the filters count as long quiet.
    State freshState() const noexcept;

    State state;
    double sampleRate = 48000.0;
    RumbleReverb reverb;
    std::vector<float> delayLeft, delayRight;
    juce::AudioBuffer<float> output;
    // Filter coefficients, kept while their settings hold still.
    SvfCoefficientCache lowPassFilter, resonatorFilter, highPassFilter, sideFilter;
};

} // namespace tw
