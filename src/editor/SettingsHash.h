#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace tw
{
struct SampleData;

// A fingerprint of everything that changes how one hit sounds: the sound parameters (not the
// steps or the sequencer) and the sample layer: its name and which layer it is. The panel
// re-renders the kick display once it stops changing.
std::uint64_t settingsHash (juce::AudioProcessorValueTreeState& tree, const SampleData* layer);

} // namespace tw
