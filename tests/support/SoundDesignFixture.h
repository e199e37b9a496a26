#pragma once

// A processor, the sound-design actions over it, and a temporary folder standing in for the
// user's documents folder.

#include "plugin/PluginProcessor.h"
#include "shared/Brand.h"
#include "sound-design/SoundDesign.h"
#include "support/Parameters.h"
#include "support/TempFolder.h"

#include <vector>

namespace tw::test
{

class SoundDesignFixture : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        documents = std::make_unique<mw::brand::ScopedDocumentsOverride> (dir);
    }

    void TearDown() override
    {
        documents.reset();
        TempFolder::TearDown();
    }

    // Every parameter's normalised value, in host order.
    std::vector<float> snapshot() const
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    juce::File presetFolder() const { return dir.getChildFile ("Talven Techno/Talven Kick Rumble/Presets"); }
    juce::File olderPresetFolder() const { return dir.getChildFile ("Marl Audio/Thudwell/Presets"); }

    std::unique_ptr<mw::brand::ScopedDocumentsOverride> documents;
    ThudwellProcessor processor;
    SoundDesign design { processor };
};

} // namespace tw::test
