/*
 * Turns a block's settings into gains that glide to new values. update() comes first in each
 * block: it works out the targets, starts or snaps the ramps, and writes the moving ones into
 * their buffer channels. Later stages read those values, or the constant target where the ramp's
 * flag is clear.
 */
#include "engine/LevelRamps.h"

#include "engine/Decibels.h"
#include "engine/EngineConstants.h"

#include <algorithm>
#include <cmath>

namespace tw
{

void LevelRamps::prepare (double sampleRate, int maxBlockSize)
{
    buffer.setSize (numRamps, maxBlockSize);
    rampSamples = rampLength (sampleRate);
    reset();
}

int LevelRamps::rampLength (double sampleRate) noexcept
{
    // At 48000 Hz, 0.005 s gives 240 samples; very low rates still get one.
    return std::max (1, (int) std::lround (rampSeconds * sampleRate));
}

void LevelRamps::update (const Settings& s, int numSamples) noexcept
{
    // Gains as the sample loops use them, so that a settled ramp gives exactly today's products.
    // The two levels in dB are converted only when they change: a silent block costs little else.
    auto& st = state;
    if (s.out_gain != st.outGainDb || ! st.snapped)
        st.outGainNow = decibelsToGain (st.outGainDb = s.out_gain);
    if (s.ceiling != st.ceilingDb || ! st.snapped)
        st.ceilingGainNow = decibelsToGain (st.ceilingDb = s.ceiling);
    // Must stay in the order of the Ramp enum, which indexes the ramps and buffer channels.
    const float targets[numRamps] {
        st.outGainNow, st.ceilingGainNow,
        s.body_level * sound::bodyGain, s.click_level * sound::clickGain, s.smp_level * sound::sampleGain,
        s.sub_level * sound::subGain,
        s.drive_mix,
        s.rmb_level,
        s.rmb_duck
    };
    for (int r = 0; r < numRamps; ++r)
    {
        auto& ramp = st.ramps[(size_t) r];
        if (st.snapped)
            ramp.setTarget (targets[r], rampSamples);
        else
            ramp.snap (targets[r]);
        // Taken before fill(), so the flag holds for the whole block even if the ramp finishes
        // inside it.
        st.inBlock[(size_t) r] = ramp.isRamping();
        if (st.inBlock[(size_t) r])
            ramp.fill (buffer.getWritePointer (r), numSamples);
    }
    st.snapped = true;

    st.voiceLevelsRamp = ramping (bodyRamp) || ramping (clickRamp) || ramping (sampleRamp) || ramping (subRamp);
    if (st.voiceLevelsRamp)
        for (auto r : { bodyRamp, clickRamp, sampleRamp, subRamp })
            valuesOrFill (r, numSamples);
}

// Leaves the block's flags and buffered values as update() set them.
void LevelRamps::settle() noexcept
{
    for (auto& ramp : state.ramps)
        ramp.snap (ramp.getTarget());
}

const float* LevelRamps::valuesOrFill (Ramp r, int numSamples) noexcept
{
    float* v = buffer.getWritePointer (r);
    if (! ramping (r))
        std::fill (v, v + numSamples, target (r));
    return v;
}

} // namespace tw
