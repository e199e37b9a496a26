#pragma once

#include "model/ChangeList.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tw
{

// One ready-made kick: the changes that make it differ from the catalogue defaults. Values are
// plain values in each parameter's own unit; choices are indices, switches 0 or 1.
struct FactoryPreset
{
    juce::String name;
    juce::String style;    // presets sharing a style form one sub-menu
    ChangeList changes;    // applied in order, on top of the defaults
};

// The 40 factory kicks in program order: the index is the host's program number. Built once,
// thread-safely, on first use and never changed.
const std::vector<FactoryPreset>& factoryPresets();

} // namespace tw
