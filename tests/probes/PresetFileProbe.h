#pragma once

// Loads arbitrary bytes as a user preset file into a processor, then saves the sound again under
// the name the file carried, and checks what that leaves behind. Used by the libFuzzer target
// and by the deterministic replay in the test suite. Needs a message manager on the calling
// thread. `documents` (an empty scratch folder) stands in for the user's documents folder.

#include "plugin/PluginProcessor.h"
#include "shared/Brand.h"
#include "sound-design/SoundDesign.h"
#include "sound-design/UserPresetFile.h"

#include <cmath>
#include <cstdint>

namespace tw::fuzz
{

// Returns an empty string when every invariant holds, else the first one broken.
inline juce::String probePresetFile (ThudwellProcessor& processor, const juce::File& documents,
                                     const juce::File& scratchFile, const std::uint8_t* data, size_t size)
{
    mw::brand::ScopedDocumentsOverride useDocuments (documents);

    if (! scratchFile.replaceWithData (data, size))
        return "could not write the scratch file";

    const auto contents = presetfile::read (scratchFile);
    if (contents)
    {
        for (auto& [id, v] : contents->changes)
        {
            auto* def = findParamDef (id);
            if (def == nullptr || ! presetfile::isStored (*def))
                return "a change names " + id + ", which a preset must not set";
            if (! std::isfinite (v) || v < def->minValue || v > def->maxValue)
                return "a change for " + id + " is not a value inside its range";
        }
    }

    auto snapshot = [&processor]
    {
        juce::Array<float> values;
        for (auto* p : processor.getParameters())
            values.add (p->getValue());
        return values;
    };

    SoundDesign design (processor);
    const auto oldName = processor.getPresetName();
    const auto before = snapshot();
    const auto message = design.loadPresetFile (scratchFile);
    if (message.isEmpty() != ! contents.has_value())
        return "loading reported the wrong outcome";
    if (! contents && (processor.getPresetName() != oldName || snapshot() != before))
        return "a rejected file changed the sound or its name";

    for (auto* p : processor.getParameters())
    {
        const float v = p->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            return "a parameter ended outside 0..1: " + p->getName (64);
    }
    for (auto& def : paramDefs())
    {
        const float v = processor.apvts.getRawParameterValue (def.id)->load();
        if (! std::isfinite (v) || v < def.minValue || v > def.maxValue)
            return "parameter " + def.id + " ended outside its range";
    }

    // The name a stranger chose, used as a file name: it must stay directly in the preset folder.
    if (contents && contents->name)
    {
        const auto folder = ThudwellProcessor::userPresetFolder();
        const auto saved = design.savePreset (*contents->name);
        const auto file = presetfile::fileFor (folder, contents->name->trim());
        const auto everything = documents.findChildFiles (juce::File::findFiles, true);

        if (saved.startsWith ("Saved"))
        {
            if (file.getParentDirectory() != folder || ! file.existsAsFile())
                return "a preset was saved somewhere other than the preset folder";
            if (everything.size() != 1 || everything[0] != file)
                return "saving wrote a file other than the preset";
            if (! presetfile::read (file))
                return "a saved preset does not read back";
        }
        else if (saved != "Couldn't save that preset." || ! everything.isEmpty())
        {
            return "a refused save still wrote something";
        }

        for (auto& f : everything)
            f.deleteFile();
    }

    return {};
}

} // namespace tw::fuzz
