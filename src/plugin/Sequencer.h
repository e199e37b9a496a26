#pragma once

#include "engine/KickEngine.h"
#include "plugin/Pattern.h"

#include <vector>

namespace tw
{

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
    static int collect (const Pattern& pattern, double ppqStart, double bpm, double sampleRate, int numSamples,
                        std::vector<KickEngine::Trigger>& out, juce::uint32 humaniseSeed);

    // Beats covered by a block of numSamples samples. The next contiguous block starts exactly
    // this far on: tempos below 20 BPM count as 20, as they do for trigger positions.
    static double blockBeats (double bpm, double sampleRate, int numSamples);
};

} // namespace tw
