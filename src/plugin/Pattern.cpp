/*
 * Builds a step pattern from the parameter tree and turns pattern text back into parameter
 * changes. Reading goes through a Source, which looks the ids up once, so patternIds and the
 * indices in fromState must stay in step. In the other direction, changesForPatternText maps each
 * character of a text such as those in patternPresets to a step code, and lists the values without
 * applying them.
 */
#include "plugin/Pattern.h"

namespace tw
{
namespace
{

// "step1" ... "step16", then the four pattern settings, in the order fromState reads them.
constexpr const char* patternIds[] { "step1",  "step2",  "step3",  "step4",  "step5",  "step6",  "step7",
                                     "step8",  "step9",  "step10", "step11", "step12", "step13", "step14",
                                     "step15", "step16", "seq_len", "seq_rate", "seq_swing", "seq_human" };

} // namespace

Pattern::Source::Source (const juce::AudioProcessorValueTreeState& state)
    : reader (state, patternIds, std::size (patternIds)) {}

Pattern Pattern::fromState (const Source& source) noexcept
{
    const auto& r = source.reader;
    Pattern p;
    // The steps come first in patternIds, so the step index is also the reader index.
    for (size_t i = 0; i < p.steps.size(); ++i)
        ParameterReader::convert (r.raw (i), p.steps[i]);

    ParameterReader::convert (r.raw (16), p.length);
    // Clamped after rounding, so the length is a whole number from 1 to 16 whatever the tree
    // holds.
    p.length = juce::jlimit (1, 16, p.length);
    ParameterReader::convert (r.raw (17), p.rate);
    p.swing = r.raw (18);
    p.humanize = r.raw (19);
    return p;
}

Pattern Pattern::fromState (const juce::AudioProcessorValueTreeState& state)
{
    return fromState (Source (state));
}

double Pattern::stepBeats (int rate)
{
    // Lengths in beats: three steps of 1/3 or six of 1/6 fill one beat, and sixteen of 0.25 fill
    // four. Rate 0 and unknown rates take 0.25.
    switch (rate)
    {
        case 1:  return 0.5;
        case 2:  return 1.0 / 3.0;
        case 3:  return 1.0 / 6.0;
        default: return 0.25;
    }
}

int stepCodeForChar (juce::juce_wchar c)
{
    // Case matters: 'x' is a plain hit and 'X' an accent. The '.' of the presets has no case of
    // its own and falls to the default, like any unknown character.
    switch (c)
    {
        case 'x': return stepOn;
        case 'X': return stepAccent;
        case 'g': return stepGhost;
        case 'r': return stepRollX2;
        case 't': return stepRollX3;
        default:  return stepOff;
    }
}

const std::vector<PatternPreset>& patternPresets()
{
    static const std::vector<PatternPreset> presets {
        { "Four to the floor", "x...x...x...x..." },
        { "Accented one",      "X...x...x...x..." },
        { "Off-beat bounce",   "x...x...x...x.g." },
        { "Rolling",           "x...x...x...x..r" },
        { "Hard techno roll",  "X...x...X...x.rt" },
        { "Gallop",            "x..gx...x..gx..." },
        { "Broken",            "x.....x...x....." },
        { "Half-time",         "x.......x......." },
        { "Double kick",       "x...x...x...xx.." },
        { "Ghosts",            "x.g.x.g.x.g.x.g." },
        { "Clear",             "................" },
    };
    return presets;
}

ChangeList changesForPatternText (const juce::String& text)
{
    ChangeList changes;
    changes.reserve (17);
    for (int i = 0; i < 16; ++i)
    {
        // Text shorter than 16 characters is filled up with rests, so old steps never survive;
        // characters past the sixteenth are ignored.
        const auto c = i < text.length() ? text[i] : juce::juce_wchar ('.');
        changes.emplace_back ("step" + juce::String (i + 1), (float) stepCodeForChar (c));
    }
    // The length goes back to 16 so that the whole text is played; rate, swing and humanize stay
    // as they are.
    changes.emplace_back ("seq_len", 16.0f);
    return changes;
}

} // namespace tw
