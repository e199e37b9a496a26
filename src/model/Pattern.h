#pragma once

#include "model/ChangeList.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace tw
{

// What one step plays: the choice index of a "stepN" parameter.
enum StepCode
{
    stepOff = 0,
    stepOn = 1,
    stepAccent = 2,
    stepGhost = 3,
    stepRollX2 = 4,
    stepRollX3 = 5
};

// The step pattern as the sequencer sees it: a plain snapshot of the 20 pattern parameters.
// The switch "seq_on" is not part of it; the processor reads that itself. The plug-in fills it
// from its parameters (plugin/PatternReader.h).
struct Pattern
{
    std::array<int, 16> steps {};   // step codes, "step1" ... "step16"
    int length = 16;                // 1 ... 16
    int rate = 0;                   // 0 = 1/16, 1 = 1/8, 2 = 1/8T, 3 = 1/16T
    float swing = 0.0f;             // 0 ... 0.6
    float humanize = 0.0f;          // 0 ... 1

    // Length of one step in beats (quarter notes) for this rate.
    static double stepBeats (int rate);

    bool operator== (const Pattern&) const = default;
};

// The one-character notation of a step: 'x' On, 'X' Accent, 'g' Ghost, 'r' Roll x2,
// 't' Roll x3; anything else is Off.
int stepCodeForChar (juce::juce_wchar c);

// One ready-made pattern of the pattern menu: 16 characters of step notation.
struct PatternPreset
{
    juce::String name;
    juce::String text;
};

// The eleven ready-made patterns, in menu order.
const std::vector<PatternPreset>& patternPresets();

// "step1" ... "step16" set to the codes of the text's first 16 characters (missing ones Off),
// then "seq_len" = 16: what applying a ready-made pattern changes, and nothing else.
ChangeList changesForPatternText (const juce::String& text);

} // namespace tw
