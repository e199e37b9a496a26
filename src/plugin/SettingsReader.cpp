/*
 * Fills a Settings from the parameter tree by position: one visit lists the ids for the reader, a
 * later visit pulls the values back by index.
 */
#include "plugin/SettingsReader.h"

namespace tw
{
namespace
{

// The ids in visit order, on the stack: building a source allocates nothing.
struct Ids
{
    std::array<const char*, ParameterReader::capacity> ids {};
    size_t count = 0;
};

Ids settingsIds()
{
    Ids list;
    const Settings defaults;
    Settings::visit (defaults, [&list] (const char* id, const auto&) { list.ids[list.count++] = id; });
    return list;
}

} // namespace

// Each temporary id list lives until the reader's constructor has returned.
SettingsSource::SettingsSource (const juce::AudioProcessorValueTreeState& state)
    : reader (state, settingsIds().ids.data(), settingsIds().count) {}

Settings settingsFromState (const SettingsSource& source) noexcept
{
    Settings s;
    size_t index = 0;
    // The id goes unused: the third field visited takes raw (2), so both visits must run in the
    // same order.
    Settings::visit (s, [&source, &index] (const char*, auto& field) { ParameterReader::convert (source.reader.raw (index++), field); });
    return s;
}

Settings settingsFromState (const juce::AudioProcessorValueTreeState& state)
{
    return settingsFromState (SettingsSource (state));
}

} // namespace tw
