/*
 * Converts step rates to beat lengths and 16-character pattern texts to parameter changes, with
 * stepCodeForChar translating each character for changesForPatternText and patternPresets
 * supplying texts in that notation.
 */
#include "model/Pattern.h"

namespace tw
{

// A beat is a quarter note, so a 1/8 step lasts 0.5 and three 1/8T steps fill one beat. Rate 0 and
// any unknown rate fall to the default, 1/16.
double Pattern::stepBeats (int rate)
{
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
        // Padding with '.' keeps the index inside the text: "X..x" sets step1 to 2, step4 to 1 and
        // the other fourteen steps to 0.
        const auto c = i < text.length() ? text[i] : juce::juce_wchar ('.');
        changes.emplace_back ("step" + juce::String (i + 1), (float) stepCodeForChar (c));
    }
    changes.emplace_back ("seq_len", 16.0f);
    return changes;
}

} // namespace tw
