#include "plugin/ParameterReader.h"

namespace tw
{

ParameterReader::ParameterReader (const juce::AudioProcessorValueTreeState& state, const char* const* ids, size_t count)
{
    // Trees are always built from the catalogue, so every id asked for exists; a missing one
    // reads as 0 rather than crashing a host.
    static const std::atomic<float> missing { 0.0f };
    jassert (count <= capacity);
    values.fill (&missing);
    for (size_t i = 0; i < std::min (count, capacity); ++i)
    {
        const auto* value = state.getRawParameterValue (ids[i]);
        jassert (value != nullptr);
        if (value != nullptr)
            values[i] = value;
    }
}

} // namespace tw
