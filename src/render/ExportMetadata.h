#pragma once

// What an exported file tells a DAW or a sampler besides its audio: the loops' tempo and key,
// the hits' note, the MIDI pattern's name and tempo. Values for JUCE's WAV writer, which turns
// them into the chunks; the audio is written exactly as without them.

#include "model/Settings.h"

#include <juce_core/juce_core.h>

namespace tw::render
{

// The sampler chunk of a hit: the tuned note as unity note and pitch fraction (a MIDI note
// number, A1 = 33, and the part of a semitone above it that the fine tune adds), one sample
// period at 48 kHz, no loops.
juce::StringPairArray hitMetadata (const Settings& settings);

// The ACID chunk of a four-bar loop: a loop (not a one-shot) that may be stretched, 16 beats of
// 4/4 at bpm, and the key as its root note, which the chunk counts from 0x30 for C to 0x3B for B.
// JUCE's writer adds a sampler chunk to any file with metadata; it carries the hit's note, so
// that no sampler maps a loop to the chunk's default C instead.
juce::StringPairArray loopMetadata (const Settings& settings, double bpm);

// The pattern file's track name, and the tempo its ticks are laid out at.
inline constexpr const char* patternTrackName = "Talven Kick Pattern";
inline constexpr double patternBpm = 120.0;

} // namespace tw::render
