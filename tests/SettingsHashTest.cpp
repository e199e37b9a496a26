// The settings fingerprint follows every sound parameter and the sample layer, and ignores
// the pattern, so editing steps never re-renders the kick display.

#include "editor/SettingsHash.h"
#include "model/SampleData.h"
#include "plugin/PluginProcessor.h"
#include "support/AudioFileBytes.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

namespace
{

bool isPatternEntry (const tw::ParamDef& def)
{
    return def.group == "steps" || def.group == "seq";
}

// A plain value of the entry other than the current one.
float anotherValue (const tw::ParamDef& def, float current)
{
    return current != def.maxValue ? def.maxValue : def.minValue;
}

TEST (SettingsHash, EverySoundParameterMovesItAndNoPatternParameterDoes)
{
    tw::test::ParameterHost host;
    int soundEntries = 0;

    for (const auto& def : tw::paramDefs())
    {
        // Written once through its normalised value first, so that writing that value again
        // restores the raw value bit for bit (a skewed default does not survive the round trip).
        auto* param = host.apvts.getParameter (def.id);
        const float normalised = param->getValue();
        param->setValueNotifyingHost (normalised);
        const auto base = tw::settingsHash (host.apvts, nullptr);

        host.setPlain (def.id, anotherValue (def, host.plain (def.id)));

        if (isPatternEntry (def))
            EXPECT_EQ (tw::settingsHash (host.apvts, nullptr), base) << def.id;
        else
        {
            EXPECT_NE (tw::settingsHash (host.apvts, nullptr), base) << def.id;
            ++soundEntries;
        }

        param->setValueNotifyingHost (normalised);
        ASSERT_EQ (tw::settingsHash (host.apvts, nullptr), base) << def.id << " restored";
    }
    EXPECT_GE (soundEntries, 52) << "every Settings field is a sound entry";
}

TEST (SettingsHash, FollowsTheSampleLayer)
{
    tw::test::ParameterHost host;
    tw::SampleData kick, snare, editedKick;
    kick.name = "kick.wav";
    snare.name = "snare.wav";
    editedKick.name = "kick.wav";   // the same file dropped again after editing it

    const auto none = tw::settingsHash (host.apvts, nullptr);
    EXPECT_NE (tw::settingsHash (host.apvts, &kick), none);
    EXPECT_NE (tw::settingsHash (host.apvts, &kick), tw::settingsHash (host.apvts, &snare));
    EXPECT_NE (tw::settingsHash (host.apvts, &kick), tw::settingsHash (host.apvts, &editedKick))
        << "a new layer of the same name is a new sound";
    EXPECT_EQ (tw::settingsHash (host.apvts, &kick), tw::settingsHash (host.apvts, &kick));
}

TEST (SettingsHash, ReloadingAFileOfTheSameNameChangesIt)
{
    tw::ThudwellProcessor processor;
    const auto load = [&processor] (float amplitude)
    {
        const auto bytes = tw::test::wavOf (tw::test::makeSine (1, 4800, 48000.0, 100.0, amplitude), 48000.0);
        juce::String error;
        ASSERT_TRUE (processor.layerSampleFile (bytes, "kick.wav", error)) << error;
    };
    const auto hash = [&processor] { return tw::settingsHash (processor.apvts, processor.engine.getSample().get()); };

    load (0.5f);
    const auto first = hash();
    EXPECT_EQ (hash(), first) << "stable while nothing changes";
    load (0.9f);
    EXPECT_NE (hash(), first);
}

} // namespace
