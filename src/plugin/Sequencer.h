#pragma once

#include "engine/KickEngine.h"
#include "model/Pattern.h"

#include <vector>

namespace tw
{

class TriggerList;

// Turns the step pattern into timed kick triggers for one block. The pattern is anchored to
// beat 0 of the timeline, so it follows the host's position exactly, jumps and loops included.
// Holds no data: what collect() appends and returns depends only on its arguments.
struct Sequencer
{
    // Appends (never clears) a trigger for every hit whose time lies in the window of
    // numSamples samples that starts at beat ppqStart. Returns the step playing at ppqStart,
    // or -1 when ppqStart lies before beat 0. Triggers are in time order within a step but
    // not across steps: the caller sorts.
    //
    // humaniseSeed chooses the humanise variation. Each hit's timing and level nudge is a
    // fixed function of the seed and the hit's place on the timeline, so a hit that lies
    // near a block boundary is nudged the same way by both blocks that look at it: with
    // contiguous blocks every hit is emitted exactly once, and a render with the same seed
    // repeats exactly, whatever its block size.
    //
    // A hit due exactly on a sample lands on that sample, however the position in beats was
    // rounded; any other hit lands on the sample before its time.
    //
    // A tempo or a position that is not usable (below) yields nothing and returns -1.
    static int collect (const Pattern& pattern, double ppqStart, double bpm, double sampleRate, int numSamples,
                        std::vector<KickEngine::Trigger>& out, juce::uint32 humaniseSeed);
    // The same into the audio thread's fixed-capacity list.
    static int collect (const Pattern& pattern, double ppqStart, double bpm, double sampleRate, int numSamples,
                        TriggerList& out, juce::uint32 humaniseSeed);

    // The tempos a host can mean: 1 to 999 BPM, the span of every common host's tempo control.
    // Anything else (not a number, infinite, zero, negative, absurdly fast) is a broken clock.
    static constexpr double slowestBpm = 1.0, fastestBpm = 999.0;
    static bool usableTempo (double bpm) noexcept;

    // Positions within a billion beats of beat 0 either way (fifteen years at 128 BPM), where
    // a double still tells one sample from the next; a position that is not a number, infinite
    // or farther out is a broken clock.
    static constexpr double farthestBeat = 1.0e9;
    static bool usablePosition (double ppq) noexcept;

    // Beats covered by a block of numSamples samples. The next contiguous block starts exactly
    // this far on: tempos below 20 BPM count as 20, as they do for trigger positions.
    static double blockBeats (double bpm, double sampleRate, int numSamples);
};

} // namespace tw
