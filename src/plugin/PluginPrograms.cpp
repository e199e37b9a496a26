/*
 * Turns a host program number into sound: the index picks a factory preset, its change list is
 * written to the parameters through applyChanges, and the preset's name is then set.
 */
#include "plugin/PluginProcessor.h"

#include "model/FactoryPresets.h"
#include "shared/Brand.h"
#include "shared/ParameterGesture.h"

namespace tw
{
namespace
{

bool isNamedIn (const ChangeList& changes, const juce::String& id)
{
    for (auto& change : changes)
        if (change.first == id)
            return true;
    return false;
}

void setPlain (juce::RangedAudioParameter& p, float value)
{
    // Change lists hold plain values, while the gesture takes a normalised one: on a linear 20 to
    // 120 range, 70 becomes 0.5.
    mw::setAsGesture (p, p.convertTo0to1 (value));
}

} // namespace

void ThudwellProcessor::applyChanges (const ChangeList& changes, bool resetOthers)
{
    if (resetOthers)
    {
        for (auto& def : paramDefs())
        {
            // Parameters named in the list are skipped so that they go straight to their new
            // value, without a detour through the default that the host would see.
            if (belongsToTrack (def) || isNamedIn (changes, def.id))
                continue;
            if (auto* p = apvts.getParameter (def.id))
                setPlain (*p, def.defaultValue);
        }
    }

    // Explicit changes are not filtered by group; a repeated id ends on its later value.
    for (auto& [id, value] : changes)
        if (auto* p = apvts.getParameter (id))
            setPlain (*p, value);
}

//==================================================================================================
int ThudwellProcessor::getNumPrograms() { return (int) factoryPresets().size(); }

int ThudwellProcessor::getCurrentProgram() { return currentProgram; }

void ThudwellProcessor::setCurrentProgram (int index)
{
    const auto& presets = factoryPresets();
    // An index out of range leaves the program, the sound and the name untouched.
    if (! juce::isPositiveAndBelow (index, (int) presets.size()))
        return;

    currentProgram = index;
    applyChanges (presets[(size_t) index].changes, true);
    // Comes last because the name attaches to the sound as it is now; set before the changes, the
    // fresh preset would read as edited.
    setPresetName (presets[(size_t) index].name);
}

const juce::String ThudwellProcessor::getProgramName (int index)
{
    const auto& presets = factoryPresets();
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name : juce::String();
}

// Program names come from the factory list, so a host's rename is ignored.
void ThudwellProcessor::changeProgramName (int, const juce::String&) {}

//==================================================================================================
juce::File ThudwellProcessor::userPresetFolder()
{
    return mw::brand::documents ("Talven Techno/Talven Kick Rumble/Presets", "Marl Audio/Thudwell/Presets");
}

} // namespace tw
