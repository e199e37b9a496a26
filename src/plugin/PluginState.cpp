// The state the host saves with its project: the parameter tree, the name of the preset loaded
// last, the host program chosen last, the folder the sample chooser showed last and, when a
// sample is layered, the bytes of its file, in JUCE's binary XML container.

#include "plugin/PluginProcessor.h"
#include "plugin/StateSanitiser.h"

#include <optional>
#include <utility>

namespace tw
{
namespace
{
const juce::Identifier presetNameKey ("presetName");
const juce::Identifier programKey ("program");
const juce::Identifier sampleNameKey ("sampleName");
const juce::Identifier sampleDataKey ("sampleData");
const juce::Identifier sampleFolderKey ("sampleFolder");

// The tree re-sends a stored value only when its plain value differs from the parameter's. A
// switch keeps whatever normalised value the host gave it (0.28 reads as off), so a restore of
// "off" over a host's 0.28 sent nothing and left 0.28 for the host to read, automate and save.
// After a restore every switch and choice sits exactly on the normalised value of its index.
void settleDiscreteParameters (juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || ! ranged->isDiscrete())
            continue;

        const float exact = ranged->convertTo0to1 (parameters.getRawParameterValue (ranged->paramID)->load());
        if (ranged->getValue() != exact)
            ranged->setValueNotifyingHost (exact);
    }
}

// The stored program number when it names one of the programs; states saved before the number
// was stored, and numbers that are not plain decimal indices, give none.
std::optional<int> storedProgram (const juce::ValueTree& tree, int numPrograms)
{
    const auto text = tree.getProperty (programKey).toString();
    if (text.isEmpty() || text.length() > 4 || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    const int index = text.getIntValue();
    return juce::isPositiveAndBelow (index, numPrograms) ? std::optional<int> (index) : std::nullopt;
}
} // namespace

void ThudwellProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    auto state = apvts.copyState();
    state.setProperty (presetNameKey, getPresetName(), nullptr);
    state.setProperty (programKey, getCurrentProgram(), nullptr);

    if (const auto folder = getSampleFolder(); folder != juce::File())
        state.setProperty (sampleFolderKey, folder.getFullPathName(), nullptr);
    else
        state.removeProperty (sampleFolderKey, nullptr);

    if (! sampleFileData.isEmpty())
    {
        state.setProperty (sampleNameKey, sampleName, nullptr);
        state.setProperty (sampleDataKey, sampleFileData.toBase64Encoding(), nullptr);
    }
    else
    {
        // A restore may have left a name in the tree.
        state.removeProperty (sampleNameKey, nullptr);
        state.removeProperty (sampleDataKey, nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

std::optional<ThudwellProcessor::LeftOutSample> ThudwellProcessor::takeLeftOutSample()
{
    if (! hasLeftOutSample.exchange (false))
        return std::nullopt;

    const juce::ScopedLock lock (stateLock);
    return std::exchange (leftOutSample, std::nullopt);
}

void ThudwellProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (stateLock);
    auto xml = state::readXml (data, sizeInBytes);

    // The tag is compared ignoring case, as XmlElement::hasTagName does (without its assertion).
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    state::prepareForValueTree (*xml);

    // Only this restore's sample can be reported.
    leftOutSample.reset();
    hasLeftOutSample = false;

    // The root keeps the tree's own type, whatever letter case the blob used.
    juce::ValueTree tree (apvts.state.getType());
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
    xml.reset();
    state::sanitiseParameterValues (tree, apvts);

    const auto presetName = tree.getProperty (presetNameKey, "Init Kick").toString();
    // Only the number: the parameters of the state are the program's as they were saved, edits
    // included. A state without a number leaves the current program as it is.
    if (const auto program = storedProgram (tree, getNumPrograms()))
        currentProgram = *program;
    sampleFolder = tree.getProperty (sampleFolderKey).toString();   // read as a folder only when absolute

    const auto encoded = tree.getProperty (sampleDataKey).toString();

    if (encoded.isEmpty())
    {
        removeSampleLayer();
    }
    else
    {
        juce::MemoryBlock bytes;
        const auto name = tree.getProperty (sampleNameKey).toString();
        juce::String error = "its saved bytes are damaged";

        if (! state::decodeBase64Block (encoded, bytes) || ! layerSampleFile (std::move (bytes), name, error))
        {
            // The current layer stays; the rest of the state is restored, and the user is told.
            leftOutSample = LeftOutSample { name, error };
            hasLeftOutSample = true;
        }
    }

    // The parameter tree never holds the encoded file.
    tree.removeProperty (sampleDataKey, nullptr);
    apvts.replaceState (tree);
    settleDiscreteParameters (apvts);

    // Named once the restored values are in place, so the restored sound reads as unedited.
    setPresetName (presetName);

    // The edit history starts afresh after a restore.
    history.requestReset();
}

} // namespace tw
