#pragma once

#include "engine/SmoothRamp.h"
#include "model/Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace tw
{

// The gains that ramp (an S-curve over rampSeconds) instead of stepping when their settings
// change between blocks: updated once at the start of a block, then read by every stage.
class LevelRamps
{
public:
    enum Ramp { outRamp, ceilingRamp, bodyRamp, clickRamp, sampleRamp, subRamp, mixRamp, rumbleLevelRamp,
                duckRamp, numRamps };
    static constexpr double rampSeconds = 0.005;

    // Sizes the per-block value buffer and resets. Allocates.
    void prepare (double sampleRate, int maxBlockSize);
    // The next update() stands every gain on its setting at once.
    void reset() noexcept { state = State {}; }

    // Moves every ramp towards the block's settings and fills the values of those that move.
    void update (const Settings& s, int numSamples) noexcept;
    // Stands every ramp on its target (over silence a ramp need not run).
    void settle() noexcept;

    bool ramping (Ramp r) const noexcept { return state.inBlock[(size_t) r]; }
    float target (Ramp r) const noexcept { return state.ramps[(size_t) r].getTarget(); }
    // The block's values of a ramp that moves (or of the four layer levels, filled when one moves).
    const float* values (Ramp r) const noexcept { return buffer.getReadPointer (r); }
    // The block's values of a ramp, filled with its setting when it does not move this block.
    const float* valuesOrFill (Ramp r, int numSamples) noexcept;
    // One of the four layer levels moves this block: all four have their values filled.
    bool voiceLevelsRamp() const noexcept { return state.voiceLevelsRamp; }
    // Samples a ramp (and the output chain's filter glide) takes at a rate.
    static int rampLength (double sampleRate) noexcept;

private:
    struct State
    {
        std::array<SmoothRamp, numRamps> ramps {};
        std::array<bool, numRamps> inBlock {};
        bool snapped = false;          // set once the ramps stand on the block's settings
        bool voiceLevelsRamp = false;
        // The two levels in dB, last converted.
        float outGainDb = 0.0f, outGainNow = 1.0f, ceilingDb = 0.0f, ceilingGainNow = 1.0f;
    };

    State state;
    int rampSamples = 240;
    juce::AudioBuffer<float> buffer;   // one channel per ramp, the block's values while it ramps
};

} // namespace tw
