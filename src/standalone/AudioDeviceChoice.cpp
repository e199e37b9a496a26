/*
 * Switches the manager through its other device types until one has an open device, and restores
 * the first type if none does.
 */
#include "standalone/AudioDeviceChoice.h"

namespace tw::standalone
{

bool openFirstWorkingDeviceType (juce::AudioDeviceManager& manager)
{
    if (manager.getCurrentAudioDevice() != nullptr)
        return true;

    const auto first = manager.getCurrentAudioDeviceType();
    juce::StringArray candidates;

    // A type counts if it lists outputs or inputs; one with neither has nothing to open.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() != first
            && ! (type->getDeviceNames (false).isEmpty() && type->getDeviceNames (true).isEmpty()))
            candidates.add (type->getTypeName());

    for (const auto& name : candidates)
    {
        manager.setCurrentAudioDeviceType (name, false);
        if (manager.getCurrentAudioDevice() != nullptr)
            return true;
    }

    // With no candidates the type never changed, and the check avoids a needless switch.
    if (manager.getCurrentAudioDeviceType() != first)
        manager.setCurrentAudioDeviceType (first, false);
    return manager.getCurrentAudioDevice() != nullptr;
}

} // namespace tw::standalone
