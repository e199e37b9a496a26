#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tw
{

// An ordered list of (parameter id, plain value) pairs: how presets, preset files, the words
// box and the random kick describe a sound. Only the processor's applyChanges applies one.
using ChangeList = std::vector<std::pair<juce::String, float>>;

} // namespace tw
