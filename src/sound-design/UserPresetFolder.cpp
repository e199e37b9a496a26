/*
 * Names the user preset folder as two relative paths, which mw::brand::documents turns into a
 * File.
 */
#include "plugin/PluginProcessor.h"
#include "shared/Brand.h"

namespace tw
{

juce::File ThudwellProcessor::userPresetFolder()
{
    return mw::brand::documents ("Talven Techno/Talven Kick Rumble/Presets", "Marl Audio/Thudwell/Presets");
}

} // namespace tw
