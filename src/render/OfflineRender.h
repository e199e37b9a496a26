#pragma once

#include "model/Pattern.h"
#include "model/SampleData.h"
#include "model/Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tw::render
{

// Which signal a loop render returns.
enum class Part
{
    KickAndRumble = 0,   // the main output, with the rumble as far as the Settings switch it on
    KickOnly = 1,        // the main output with the rumble off
    RumbleOnly = 2       // the rumble alone, from the second bus
};

// Offline renders run on the calling thread with a private engine at this rate and block size;
// the live engine of the processor is never touched. Identical inputs give identical samples.
inline constexpr double renderSampleRate = 48000.0;
inline constexpr int renderBlockSize = 512;

// The random seed of every offline render and of the MIDI export, so humanise repeats.
inline constexpr juce::uint32 renderHumaniseSeed = 0x1234567u;

// One kick, rumble off: starts exactly at the kick (the oversampler's latency is skipped),
// ends 20 ms after the last sample above 0.0005 with a 10 ms fade. Always at least 1 sample.
juce::AudioBuffer<float> renderHit (Settings settings, std::shared_ptr<const SampleData> sample);

// Exactly 16 beats of the pattern at bpm, after a pre-roll of whole bars that lets the reverb,
// echoes and duck settle (loopPreRollBeats), so the four bars loop seamlessly. No fades, no
// normalisation. A tempo that is not a positive, finite number gives an empty (2 x 0) buffer.
juce::AudioBuffer<float> renderLoop (Settings settings, const Pattern& pattern,
                                     std::shared_ptr<const SampleData> sample, double bpm, Part part);

// The beats of pre-roll renderLoop plays before its loop: one bar, or as many more (up to eight)
// as the rumble's longest feedback path needs to ring down by 40 dB.
double loopPreRollBeats (const Settings& settings, double bpm, Part part);

// The pattern played from beat 0 at bpm, as renderLoop plays it: `length` samples from sample
// `start` on, where sample 0 is beat 0 (the oversampler's latency is skipped). An unusable
// tempo or span gives an empty (2 x 0) buffer.
juce::AudioBuffer<float> renderPatternSpan (Settings settings, const Pattern& pattern,
                                            std::shared_ptr<const SampleData> sample, double bpm, Part part,
                                            int start, int length);

// Samples per beat and the loop length at a tempo, as renderLoop uses them.
int loopLengthSamples (double bpm);

} // namespace tw::render
