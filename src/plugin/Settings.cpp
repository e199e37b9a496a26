#include "plugin/Settings.h"

namespace tw
{
namespace
{

struct Reader
{
    const juce::AudioProcessorValueTreeState& state;

    // The tree is always built from the catalogue, so every id used here exists.
    float raw (const char* id) const
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return value != nullptr ? value->load() : 0.0f;
    }

    void read (const char* id, float& field) const { field = raw (id); }
    void read (const char* id, int& field) const   { field = juce::roundToInt (raw (id)); }
    void read (const char* id, bool& field) const  { field = raw (id) > 0.5f; }
};

} // namespace

Settings Settings::fromState (const juce::AudioProcessorValueTreeState& state)
{
    const Reader r { state };
    Settings s;

    visit (s, [&r] (const char* id, auto& field) { r.read (id, field); });

    return s;
}

} // namespace tw
