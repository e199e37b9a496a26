#include "editor/SettingsHash.h"

#include "plugin/SampleData.h"

namespace tw
{

std::uint64_t settingsHash (juce::AudioProcessorValueTreeState&, const SampleData*)
{
    return 0;
}

} // namespace tw
