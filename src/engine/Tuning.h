#pragma once

#include "model/Settings.h"

#include <cmath>

namespace tw
{

// The kick's pitch as a MIDI note number with a fraction: key (0 = C ... 11 = B) in octave 0,
// 1 or 2, where A1 (key 9, octave 1) is note 33, plus the fine tune in cents. The voices, the
// rumble's resonator and the sampler chunk of an exported hit all tune from it.
inline double tunedNote (const Settings& s)
{
    return s.key + 12.0 * (s.octave + 1) + s.fine / 100.0;
}

// The tuned note in Hz on the A4 = 440 Hz scale (A1 = 55 Hz).
inline double keyFrequency (const Settings& s)
{
    return 440.0 * std::exp2 ((tunedNote (s) - 69.0) / 12.0);
}

} // namespace tw
