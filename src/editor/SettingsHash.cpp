#include "editor/SettingsHash.h"

#include "plugin/ParamCatalogue.h"
#include "plugin/SampleData.h"

#include <bit>

namespace tw
{

// 64-bit FNV-1a over the 32 raw bits of each sound parameter's plain value, in catalogue
// order, so any change of any sound parameter moves it.
std::uint64_t settingsHash (juce::AudioProcessorValueTreeState& tree, const SampleData* layer)
{
    std::uint64_t h = 14695981039346656037ull;

    for (const auto& def : paramDefs())
    {
        if (def.group == "steps" || def.group == "seq")
            continue;

        const auto* value = tree.getRawParameterValue (def.id);
        jassert (value != nullptr);
        const auto bits = value != nullptr ? std::bit_cast<std::uint32_t> (value->load()) : 0u;
        h = (h ^ bits) * 1099511628211ull;
    }

    const auto name = layer != nullptr ? layer->name : juce::String();
    return h ^ (std::uint64_t) name.hashCode64();
}

} // namespace tw
