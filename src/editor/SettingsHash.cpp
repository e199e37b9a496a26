#include "editor/SettingsHash.h"

#include "model/SampleData.h"
#include "plugin/ParamCatalogue.h"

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
    h ^= (std::uint64_t) name.hashCode64();

    // The name alone misses a file dropped again after editing it, or another folder's file of
    // the same name: the display would keep showing the old layer. A published layer is never
    // changed, and a new one is decoded while the one it replaces is still alive, so its
    // address differs from the layer seen at the panel's previous tick.
    if (layer != nullptr)
        h = (h ^ (std::uint64_t) reinterpret_cast<std::uintptr_t> (layer)) * 1099511628211ull;

    return h;
}

} // namespace tw
