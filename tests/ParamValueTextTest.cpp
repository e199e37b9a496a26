// Values typed in the units the panel shows them in.

#include "plugin/ParamValueText.h"

#include <gtest/gtest.h>

namespace
{

// The same digits scale by the parameter's own definition: "1.5 s" for decay reads as 1500 because
// decay is held in milliseconds, while "98" for body_level reads as 0.98 with or without the
// percent sign.
TEST (ParamValueText, ReadsTheUnitsTheBubbleShows)
{
    struct Case { const char* id; const char* text; float value; };
    // A comma works as the decimal point, letter case does not matter, and a bare "k" counts as
    // kHz. The minus literal is split because the "6" after \x92 would otherwise be taken as
    // another hex digit of the escape.
    const Case cases[] {
        { "decay", "450 ms", 450.0f },     { "decay", "450", 450.0f },       { "decay", "1.5 s", 1500.0f },
        { "decay", "1,25s", 1250.0f },     { "decay", " 80MS ", 80.0f },     { "attack", "4.5 ms", 4.5f },
        { "out_gain", "-3 dB", -3.0f },    { "out_gain", "\xe2\x88\x92" "6 dB", -6.0f }, { "eq_mid", "+2.5db", 2.5f },
        { "body_level", "98%", 0.98f },    { "body_level", "98", 0.98f },    { "punch", "-100%", -1.0f },
        { "click_tone", "2.4 kHz", 2400.0f }, { "click_tone", "800 Hz", 800.0f }, { "click_tone", "3k", 3000.0f },
        { "pitch_amt", "12 st", 12.0f },   { "fine", "-20 ct", -20.0f },     { "phase", "30\xc2\xb0", 30.0f },
        { "phase", "90 deg", 90.0f },      { "seq_len", "12 steps", 12.0f }, { "seq_len", "7", 7.0f },
        { "decay", ".5 s", 500.0f },       { "decay", "99999 ms", 99999.0f },   // clamping is the caller's
    };
    for (const auto& c : cases)
    {
        const auto* def = tw::findParamDef (c.id);
        ASSERT_NE (def, nullptr) << c.id;
        const auto value = tw::parseParamValue (*def, juce::String (juce::CharPointer_UTF8 (c.text)));
        ASSERT_TRUE (value.has_value()) << c.id << " \"" << c.text << "\"";
        // The tolerance is relative above 1 and absolute below it: 2400 may be off by 0.24, 0.98
        // by 0.0001.
        EXPECT_NEAR (*value, c.value, 1e-4f * std::max (1.0f, std::abs (c.value))) << c.id << " \"" << c.text << "\"";
    }
}

// A good number is still refused when its unit belongs to another kind of parameter, as in "450
// Hz" for decay, and so is one too large to hold, such as 1e999.
TEST (ParamValueText, RefusesTextThatIsNoValueOfTheParameter)
{
    struct Case { const char* id; const char* text; };
    const Case cases[] {
        { "decay", "" },          { "decay", "ms" },       { "decay", "long" },    { "decay", "450 Hz" },
        { "decay", "4 5 0" },     { "decay", "-" },        { "decay", "." },       { "decay", "1e999 ms" },
        { "out_gain", "-3 %" },   { "body_level", "0.5 dB" }, { "click_tone", "2 s" }, { "seq_len", "12 ms" },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (tw::parseParamValue (*tw::findParamDef (c.id), c.text).has_value()) << c.id << " \"" << c.text << "\"";
}

// Whatever the panel shows, it reads back.
TEST (ParamValueText, ReadsBackEveryDisplayedValue)
{
    for (const auto& def : tw::paramDefs())
    {
        if (def.kind != tw::ParamDef::continuous)
            continue;
        for (float p : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            // Positions are plain fractions of the range, without any skew: with 40 to 4000, p =
            // 0.5 gives 2020.
            const float v = def.minValue + p * (def.maxValue - def.minValue);
            const auto shown = tw::formatParamValue (def.id, def.unit, v);
            const auto read = tw::parseParamValue (def, shown);
            ASSERT_TRUE (read.has_value()) << def.id << " \"" << shown << "\"";
            // The texts are compared, not the values, because the display rounds: the value read
            // back may differ from v but must show the same.
            EXPECT_EQ (tw::formatParamValue (def.id, def.unit, *read), shown) << def.id;
        }
    }
}

} // namespace
