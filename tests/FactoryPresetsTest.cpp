/*
 * Pins down the factory preset list and how the processor's programs load it. The first tests read
 * the list alone: its order, its styles, and whether each change is legal for its parameter. The
 * Programs tests then drive a processor through setCurrentProgram or applyChanges and read the
 * outcome back from its parameters, so the list, the ranges and the reset rules are checked
 * together. Where a reset is under test, the parameters are first moved off their defaults,
 * because a reset would not show on a processor still in its default state.
 */
#include "plugin/ParamCatalogue.h"
#include "model/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "support/Parameters.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <set>

using tw::test::setPlain;
using tw::test::plain;

namespace
{

using tw::factoryPresets;

TEST (FactoryPresets, FortyInProgramOrderGroupedByStyle)
{
    const auto& presets = factoryPresets();
    // Fatal on purpose: the fixed indices below, up to 39, would run past the end of a shorter
    // list.
    ASSERT_EQ (presets.size(), 40u);

    EXPECT_EQ (presets[0].name, "Init Kick");
    EXPECT_EQ (presets[0].style, "Basics");
    // With no changes of its own, this preset is just the reset that comes with loading it.
    EXPECT_TRUE (presets[0].changes.empty());
    EXPECT_EQ (presets[9].name, "Tank Kick");
    EXPECT_EQ (presets[27].name, "909 Style");
    EXPECT_EQ (presets[39].name, "Underwater");

    // Styles in order of first appearance, each one a contiguous run of the list.
    juce::StringArray styles;
    for (auto& p : presets)
    {
        // Only a change of style gets past this test, so a style already in the list has come back
        // after another one. Basics, Berlin, Basics would fail at the third entry.
        if (styles.isEmpty() || styles[styles.size() - 1] != p.style)
        {
            EXPECT_FALSE (styles.contains (p.style)) << p.style << " appears twice";
            styles.add (p.style);
        }
    }
    const juce::StringArray expected { "Basics", "Berlin", "Hard Techno", "Hypnotic", "Industrial",
                                       "Minimal", "Peak Time", "Classic", "Melodic", "Experimental" };
    EXPECT_EQ (styles, expected);

    std::set<juce::String> names;
    for (auto& p : presets)
        names.insert (p.name);
    // The set drops duplicates, so two presets sharing a name would leave it smaller than the
    // list.
    EXPECT_EQ (names.size(), presets.size());
}

// A value outside its parameter's range would be silently clamped, and a misspelt id silently
// skipped: both would make a preset sound other than designed.
TEST (FactoryPresets, EveryChangeNamesAParameterWithinItsRange)
{
    for (auto& p : factoryPresets())
    {
        for (auto& [id, value] : p.changes)
        {
            const auto* def = tw::findParamDef (id);
            // An unknown id must end the test here, as def is dereferenced on the next lines.
            ASSERT_NE (def, nullptr) << p.name << ": " << id;
            EXPECT_GE (value, def->minValue) << p.name << ": " << id;
            EXPECT_LE (value, def->maxValue) << p.name << ": " << id;
            // Parameters that are not continuous take whole numbers only: 4 passes, 4.5 would
            // round to another value and fail.
            if (def->kind != tw::ParamDef::continuous)
            {
                EXPECT_EQ (value, (float) juce::roundToInt (value)) << p.name << ": " << id;
            }
        }
    }
}

// Order is part of the contract because applyChanges works through a list from front to back, and
// a later entry for the same id wins. The list comparison is therefore exact in order as well as
// in values.
TEST (FactoryPresets, ChangesKeepTheirOrder)
{
    const auto& tank = factoryPresets()[9].changes;
    const tw::ChangeList expected { { "pitch_amt", 34.0f }, { "pitch_time", 50.0f }, { "decay", 420.0f },
                                    { "drive_type", 4.0f }, { "drive_amt", 0.55f }, { "drive_tone", 5500.0f },
                                    { "click_type", 0.0f }, { "click_level", 0.4f }, { "click_tone", 3500.0f },
                                    { "rmb_level", 0.5f }, { "rmb_delay", 3.0f }, { "rmb_feedback", 0.35f },
                                    { "rmb_drive", 0.7f }, { "rmb_lp", 240.0f } };
    EXPECT_EQ (tank, expected);

    const auto& pillow = factoryPresets()[34];
    EXPECT_EQ (pillow.name, "Soft Pillow");
    ASSERT_EQ (pillow.changes.size(), 12u);
    EXPECT_EQ (pillow.changes[7], (std::pair<juce::String, float> { "punch", -0.4f }));
}

//==================================================================================================
struct Programs : public ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so every test starts with its own processor
    // in its initial state.
    tw::ThudwellProcessor processor;

    // Every parameter to the far end of its range from its default.
    void moveEverythingAwayFromDefaults()
    {
        // A parameter whose default is its maximum goes to the minimum, and any other goes to the
        // maximum. The Init Kick test repeats this expression to predict the values that survive a
        // reset, so the two must stay alike.
        for (auto& def : tw::paramDefs())
            setPlain (processor, def.id, def.defaultValue == def.maxValue ? def.minValue : def.maxValue);
    }
};

TEST_F (Programs, FortyFactoryProgramsByName)
{
    EXPECT_EQ (processor.getNumPrograms(), 40);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getPresetName(), "Init Kick");
    EXPECT_EQ (processor.getProgramName (0), "Init Kick");
    EXPECT_EQ (processor.getProgramName (39), "Underwater");
    EXPECT_EQ (processor.getProgramName (40), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    // Factory names are fixed: the host may ask for a new name, but the old one stays.
    processor.changeProgramName (3, "Mine");
    EXPECT_EQ (processor.getProgramName (3), "Tresor Concrete");
}

TEST_F (Programs, SelectingAProgramLoadsItOverTheDefaults)
{
    moveEverythingAwayFromDefaults();
    processor.setCurrentProgram (9);
    EXPECT_EQ (processor.getCurrentProgram(), 9);
    EXPECT_EQ (processor.getPresetName(), "Tank Kick");

    // The tolerance grows with the value, since a parameter is stored as a normalised float: 5.5
    // for a drive_tone of 5500, but 0.001 for a drive_amt of 0.55.
    for (auto& [id, value] : tw::factoryPresets()[9].changes)
        EXPECT_NEAR (plain (processor, id), value, 1e-3f * std::max (1.0f, std::abs (value))) << id;
    // Neither body_level nor rmb_on is among Tank Kick's changes, so these values can only come
    // from the reset to defaults.
    EXPECT_NEAR (plain (processor, "body_level"), 0.85f, 1e-6f);
    EXPECT_EQ (plain (processor, "rmb_on"), 1.0f);
}

TEST_F (Programs, OutOfRangeProgramsChangeNothing)
{
    processor.setCurrentProgram (5);
    // A hand edit on top of program 5, so that an invalid index which reloaded the current program
    // would show as a lost decay value.
    setPlain (processor, "decay", 1234.0f);
    const auto before = processor.apvts.copyState().toXmlString();

    tw::test::NotificationCounter counter (processor);
    processor.setCurrentProgram (40);
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (processor.getPresetName(), "Ostgut Sub");
    EXPECT_EQ (counter.valueChanges, 0);
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), before);
}

TEST_F (Programs, InitKickResetsAllButTuningSequencerAndSteps)
{
    moveEverythingAwayFromDefaults();
    processor.setCurrentProgram (0);

    for (auto& def : tw::paramDefs())
    {
        // These three groups survive a program change, so they must still be at the far end where
        // the helper put them.
        const bool kept = def.group == "tune" || def.group == "seq" || def.group == "steps";
        const float expected = kept ? (def.defaultValue == def.maxValue ? def.minValue : def.maxValue) : def.defaultValue;
        EXPECT_NEAR (plain (processor, def.id), expected, 1e-3f * std::max (1.0f, std::abs (expected))) << def.id;
    }
}

TEST_F (Programs, SelectingTheSameProgramTwiceIsSilentTheSecondTime)
{
    for (int index : { 1, 8, 20, 0 })
    {
        processor.setCurrentProgram (index);
        // Counting starts after the first selection, which may well move parameters; only the
        // repeat has to be silent.
        tw::test::NotificationCounter counter (processor);
        processor.setCurrentProgram (index);
        EXPECT_EQ (counter.valueChanges, 0) << index;
        EXPECT_EQ (counter.gestures, 0) << index;
    }

    // A real change is one gesture per parameter that moves.
    processor.setCurrentProgram (0);
    // Starting from Init Kick puts the sound parameters at their defaults, so the count is simply
    // the changes that differ from a default: 14 - 2 = 12.
    tw::test::NotificationCounter counter (processor);
    processor.setCurrentProgram (9);
    // All 14 changes but click_type 0 and rmb_feedback 0.35, which are the defaults already.
    EXPECT_EQ (counter.gestures, 12);
    EXPECT_EQ (counter.valueChanges, 12);
}

TEST_F (Programs, ApplyChangesWithoutResetTouchesOnlyWhatItNames)
{
    processor.setCurrentProgram (1);
    const auto before = tw::settingsFromState (processor.apvts);

    processor.applyChanges ({ { "decay", 999.0f } }, false);
    auto expected = before;
    expected.decay = 999.0f;
    const auto after = tw::settingsFromState (processor.apvts);
    EXPECT_NEAR (after.decay, 999.0f, 0.01f);
    // Decay has just been checked with a tolerance. Taking over the value read back lets the next
    // line compare all the settings exactly.
    expected.decay = after.decay;
    EXPECT_EQ (after, expected);
}

TEST_F (Programs, ExplicitChangesApplyInOrderWhateverTheirGroup)
{
    // One list covers several rules: the unknown id is skipped without stopping the rest, the
    // second decay replaces the first, and key and seq_len are set although the reset is on.
    processor.applyChanges ({ { "key", 9.0f }, { "seq_len", 5.0f }, { "no_such_id", 1.0f },
                              { "decay", 100.0f }, { "decay", 700.0f }, { "pitch_amt", 500.0f } }, true);
    EXPECT_EQ (plain (processor, "key"), 9.0f);
    EXPECT_EQ (plain (processor, "seq_len"), 5.0f);
    EXPECT_NEAR (plain (processor, "decay"), 700.0f, 0.01f);
    EXPECT_EQ (plain (processor, "pitch_amt"), 60.0f);   // clamped by the parameter's own range
}

TEST_F (Programs, RumbleSwitchAloneTurnsTheRumbleOff)
{
    processor.setCurrentProgram (8);   // Distorted Gabber: rmb_on 0
    EXPECT_EQ (plain (processor, "rmb_on"), 0.0f);
    // Switching the rumble off leaves its other settings at usable values instead of zeroing the
    // level.
    EXPECT_NEAR (plain (processor, "rmb_level"), 0.45f, 1e-6f);
    EXPECT_NEAR (plain (processor, "rmb_lp"), 220.0f, 1e-3f);
}

// Every factory kick, played as a host plays it, gives finite audio that stays under the
// clipper's ceiling and is clearly audible.
TEST_F (Programs, EveryFactoryKickRendersFiniteBoundedAudio)
{
    // The second output bus has to be enabled before prepare, because the bus layout must be
    // settled before processing starts.
    ASSERT_TRUE (processor.getBus (false, 1)->enable (true));
    tw::test::prepare (processor, 48000.0, 512);
    tw::test::TestPlayHead head;
    head.playing = true;
    head.bpm = 132.0;
    processor.setPlayHead (&head);

    for (int index = 0; index < processor.getNumPrograms(); ++index)
    {
        processor.setCurrentProgram (index);
        head.ppq = 0.0;
        juce::AudioBuffer<float> out;
        // Two seconds per program in blocks of 512. The note goes into the block starting at 512 *
        // 40 = 20480, at offset 100, so it sounds at sample 20580, about 0.43 s in. The comparison
        // needs a multiple of the block size to match.
        tw::test::renderBlocks (processor, out, 4, 48000 * 2, 512, &head, [] (int start, juce::MidiBuffer& midi) {
            if (start == 512 * 40)
                midi.addEvent (juce::MidiMessage::noteOn (1, 43, (juce::uint8) 110), 100);
        });

        float largest = 0.0f;
        bool finite = true;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float x = out.getSample (ch, i);
                // A separate flag is needed because std::max keeps its first argument when the
                // second is NaN, so a NaN would never reach largest.
                finite = finite && std::isfinite (x);
                // The peak is taken over all channels, whereas the audibility check reads channel
                // 0 alone. A gain of +5 dB is a factor of 10^(5/20) = 1.778, hence the limit of
                // 1.8 below.
                largest = std::max (largest, std::abs (x));
            }
        const auto& name = tw::factoryPresets()[(size_t) index].name;
        EXPECT_TRUE (finite) << name;
        EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.05f) << name;
        // The clipper keeps the main output under the ceiling times the output gain (at most +5 dB).
        EXPECT_LE (largest, 1.8f) << name;
    }
}

} // namespace
