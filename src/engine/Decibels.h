#pragma once

#include <cmath>

namespace tw
{

// Level in dB to a gain; -100 dB and below is silence.
inline float decibelsToGain (float db) noexcept { return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f); }

} // namespace tw
