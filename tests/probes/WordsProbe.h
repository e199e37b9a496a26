#pragma once

// Interprets arbitrary bytes as the words box's text and checks the result. Used by the
// libFuzzer target and by the deterministic replay in the test suite.

#include "plugin/ParamCatalogue.h"
#include "sound-design/Words.h"

#include <cmath>
#include <cstdint>

namespace tw::fuzz
{

// Returns an empty string when every invariant holds, else the first one broken.
inline juce::String probeWords (const std::uint8_t* data, size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto r = interpretWords (text);

    juce::StringArray ids;
    for (auto& [id, v] : r.changes)
    {
        auto* def = findParamDef (id);
        if (def == nullptr)
            return "a change names " + id + ", which is not a parameter";
        if (! std::isfinite (v) || v < def->minValue || v > def->maxValue)
            return "the value for " + id + " is outside its range";
        if (! ids.addIfNotAlreadyThere (id))
            return id + " is set twice";
    }

    juce::StringArray labels;
    for (auto& label : r.understood)
        if (! labels.addIfNotAlreadyThere (label))
            return "label " + label + " is listed twice";

    if (r.understood.isEmpty() != r.changes.empty())
        return "changes without a label, or a label without changes";

    const auto again = interpretWords (text);
    if (again.changes != r.changes || again.understood != r.understood)
        return "the same text gave another result";

    return {};
}

} // namespace tw::fuzz
