#pragma once

#include "model/ChangeList.h"

#include <juce_core/juce_core.h>

namespace tw
{

// What a typed description turned into.
struct WordsResult
{
    ChangeList changes;            // each id at most once, in the order it was first set
    juce::StringArray understood;  // labels of the rules that fired, in firing order
};

// Turns a few words ("dark rolling rumble", "short punchy 909") into parameter changes by keyword
// spotting: style words pull in a whole factory preset as the base, descriptive words then set a
// few values on top. No side effects; the same text always gives the same result.
WordsResult interpretWords (const juce::String& text);

} // namespace tw
