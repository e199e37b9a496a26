#pragma once

namespace tw::sound
{

// Each layer's level at 1.0 as a gain into the kick: the body, the click, the sample layer and
// the sub, balanced so that all four at full level leave the chain some headroom.
constexpr float bodyGain = 0.8f;
constexpr float clickGain = 0.6f;
constexpr float sampleGain = 0.8f;
constexpr float subGain = 0.7f;

// The output chain's fixed gain after the EQ: the headroom the clipper and the rumble's sum need.
constexpr float outputGain = 0.6f;

// The damping (1 / Q, Q = 0.555) of the state-variable filters that should cut without a
// resonant bump: the drive tone, the rumble's high-passes and the Metal and Snap hiss filter.
constexpr float gentleDamping = 1.802f;

// The rate of an exponential decay that falls by 40 dB (e^-4.6 = 0.01) over its time constant:
// the pitch envelope over the pitch time, the clicks over their decay.
constexpr float fortyDecibelDecay = 4.6f;

// The highest corner any filter or the body's pitch may reach, as a fraction of the sample rate:
// below the Nyquist frequency with a margin, where the tan() of a filter design has no pole near.
constexpr double maxFrequencyRatio = 0.45;
constexpr float maxFrequencyRatioF = 0.45f;
static_assert ((float) maxFrequencyRatio == maxFrequencyRatioF);

} // namespace tw::sound
