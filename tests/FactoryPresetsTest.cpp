#include "plugin/ParamCatalogue.h"
#include "sound-design/FactoryPresets.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using tw::factoryPresets;

TEST (FactoryPresets, FortyInProgramOrderGroupedByStyle)
{
    const auto& presets = factoryPresets();
    ASSERT_EQ (presets.size(), 40u);

    EXPECT_EQ (presets[0].name, "Init Kick");
    EXPECT_EQ (presets[0].style, "Basics");
    EXPECT_TRUE (presets[0].changes.empty());
    EXPECT_EQ (presets[9].name, "Tank Kick");
    EXPECT_EQ (presets[27].name, "909 Style");
    EXPECT_EQ (presets[39].name, "Underwater");

    // Styles in order of first appearance, each one a contiguous run of the list.
    juce::StringArray styles;
    for (auto& p : presets)
    {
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
            ASSERT_NE (def, nullptr) << p.name << ": " << id;
            EXPECT_GE (value, def->minValue) << p.name << ": " << id;
            EXPECT_LE (value, def->maxValue) << p.name << ": " << id;
            if (def->kind != tw::ParamDef::continuous)
            {
                EXPECT_EQ (value, (float) juce::roundToInt (value)) << p.name << ": " << id;
            }
        }
    }
}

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

} // namespace
