#pragma once

#include "model/Pattern.h"
#include "plugin/ParameterReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tw
{

// Where the step pattern is read from: the tree's 20 values, looked up once. Reading through it
// is lock-free and allocation-free, so it runs at the start of every audio block.
class PatternSource
{
public:
    explicit PatternSource (const juce::AudioProcessorValueTreeState& state);

private:
    friend Pattern patternFromState (const PatternSource& source) noexcept;
    ParameterReader reader;
};

Pattern patternFromState (const PatternSource& source) noexcept;

// The same from a tree directly, looking every id up first: for calls off the audio thread.
Pattern patternFromState (const juce::AudioProcessorValueTreeState& state);

} // namespace tw
