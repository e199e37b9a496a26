#pragma once

#include "model/Settings.h"
#include "plugin/ParameterReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tw
{

// Where the sound settings are read from: the tree's 52 values, looked up once. Reading through
// it is lock-free and allocation-free, so it runs at the start of every audio block.
class SettingsSource
{
public:
    explicit SettingsSource (const juce::AudioProcessorValueTreeState& state);

private:
    friend Settings settingsFromState (const SettingsSource& source) noexcept;
    ParameterReader reader;
};

Settings settingsFromState (const SettingsSource& source) noexcept;

// The same from a tree directly, looking every id up first: for calls off the audio thread.
Settings settingsFromState (const juce::AudioProcessorValueTreeState& state);

} // namespace tw
