#pragma once

namespace tw
{

// A value that follows its setting along an S-curve (smoothstep: no corner where it sets off
// or arrives) over a fixed number of samples, so a setting changed between two blocks neither
// steps nor kinks. While the setting holds still it is exactly the setting's value, and it
// lands exactly on it when a ramp ends.
class SmoothRamp
{
public:
    // Jumps to the value at once (a fresh or reset engine has nothing to move from).
    void snap (float value) noexcept
    {
        current = start = target = value;
        remaining = 0;
    }

    // Heads for the value over rampSamples samples, from wherever the ramp is now.
    void setTarget (float value, int rampSamples) noexcept
    {
        if (value == target)
            return;
        if (rampSamples <= 0)
        {
            snap (value);
            return;
        }
        start = current;
        target = value;
        length = remaining = rampSamples;
    }

    bool isRamping() const noexcept { return remaining > 0; }
    float getTarget() const noexcept { return target; }

    // The next numSamples values; the target itself from the end of the ramp on.
    void fill (float* out, int numSamples) noexcept
    {
        int i = 0;
        for (; i < numSamples && remaining > 0; ++i)
        {
            --remaining;
            const float u = 1.0f - (float) remaining / (float) length;
            out[i] = current = remaining == 0 ? target : start + (target - start) * (u * u * (3.0f - 2.0f * u));
        }
        for (; i < numSamples; ++i)
            out[i] = target;
    }

private:
    float current = 0.0f, start = 0.0f, target = 0.0f;
    int remaining = 0, length = 1;
};

} // namespace tw
