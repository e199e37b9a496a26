#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tw
{

// One entry of the parameter catalogue: everything the plug-in knows about one parameter.
struct ParamDef
{
    enum Kind { continuous = 0, choice = 1, onOff = 2 };

    juce::String id;
    juce::String name;
    juce::String label;
    juce::String group;
    juce::String unit;
    juce::String help;
    int kind = continuous;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float centre = 0.0f;      // plain value at the middle of the control's travel; 0 = linear
    juce::StringArray choices;
};

// The 75 parameters in fixed host order (59 sound, tuning and sequencer entries, then the
// 16 steps). Built once, thread-safely, and never changed.
const std::vector<ParamDef>& paramDefs();

// The catalogue entry with this id, or nullptr.
const ParamDef* findParamDef (juce::StringRef id);

// Key, tuning, link, the sequencer and the step pattern belong to the track, not to the sound:
// presets (factory, user files, words, random kicks) neither store nor reset them.
bool belongsToTrack (const ParamDef& def);

// One host parameter per catalogue entry, in catalogue order.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// The value-to-text format of every float parameter.
juce::String formatParamValue (const juce::String& id, const juce::String& unit, float value);

// "<name>: <help>" for the entry with this id, or an empty string.
juce::String helpFor (const juce::String& id);

// The normalisable range a float entry is given in the parameter tree.
juce::NormalisableRange<float> rangeFor (const ParamDef& def);

} // namespace tw
