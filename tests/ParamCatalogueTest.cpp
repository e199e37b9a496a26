/*
 * Pins the plugin's parameter catalogue to literal values and checks two things built on it: the
 * JUCE parameters a host sees and the plain settings struct read back from them. The table of
 * expected entries is compared with the definitions first, and further tests then look at the live
 * parameters of a ParameterHost for range shape, order and display text. The snapshot tests go the
 * other way, from stored parameter values to settings, including rounding, switch thresholds and
 * allocations. The tests that need live parameters build their own host, so a value set in one
 * does not reach the next. Adding, moving or retuning a parameter means changing the numbers here
 * as well.
 */
#include "plugin/ParamCatalogue.h"
#include "plugin/SettingsReader.h"
#include "support/AllocationCounter.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using tw::ParamDef;

// One catalogue entry written out by hand, in the column order of the table below. The table is
// filled by position, so a member moved here shifts the meaning of its column in all rows.
struct Expected
{
    const char* id;
    const char* name;
    const char* label;
    const char* group;
    const char* unit;
    // Compared with ParamDef's kind as a plain integer: 0 is a continuous range, 1 a choice from a
    // list and 2 an on/off switch.
    int kind;
    // For a choice these are indices, so hi is the last index and not the number of names. A
    // centre of 0 marks a range without skew; otherwise it is the plain value that sits at half of
    // the control's travel.
    float lo, hi, def, centre;
};

// The 59 entries before the steps, in host order.
const Expected expectedEntries[] = {
    { "key", "Key", "KEY", "tune", "", 1, 0, 11, 5, 0 },
    { "octave", "Octave", "OCTAVE", "tune", "", 1, 0, 2, 1, 0 },
    { "fine", "Fine Tune", "FINE", "tune", "ct", 0, -100, 100, 0, 0 },
    { "scale", "Scale", "SCALE", "tune", "", 1, 0, 4, 0, 0 },
    { "link", "Talven Link", "LINK", "tune", "", 2, 0, 1, 0, 0 },
    { "track", "Key Track", "TRACK", "tune", "", 2, 0, 1, 1, 0 },
    { "glide", "Glide", "GLIDE", "tune", "ms", 0, 0, 500, 0, 80 },
    { "body_wave", "Body Wave", "WAVE", "body", "", 1, 0, 4, 0, 0 },
    { "body_level", "Body Level", "LEVEL", "body", "", 0, 0, 1, 0.85f, 0 },
    { "pitch_amt", "Pitch Amount", "PITCH", "body", "st", 0, 0, 60, 30, 0 },
    { "pitch_time", "Pitch Time", "P.TIME", "body", "ms", 0, 5, 500, 60, 60 },
    { "pitch_bend", "Pitch Bend", "BEND", "body", "", 0, 0, 1, 0.35f, 0 },
    { "attack", "Attack", "ATTACK", "body", "ms", 0, 0, 20, 0, 4 },
    { "hold", "Hold", "HOLD", "body", "ms", 0, 0, 300, 20, 60 },
    { "decay", "Decay", "DECAY", "body", "ms", 0, 40, 4000, 450, 500 },
    { "decay_curve", "Decay Curve", "CURVE", "body", "", 0, 0, 1, 0.5f, 0 },
    { "phase", "Start Phase", "PHASE", "body", "deg", 0, 0, 180, 30, 0 },
    { "sub_level", "Sub Level", "LEVEL", "sub", "", 0, 0, 1, 0.5f, 0 },
    { "sub_decay", "Sub Decay", "DECAY", "sub", "ms", 0, 40, 6000, 700, 700 },
    { "sub_fade", "Sub Fade-In", "FADE", "sub", "ms", 0, 0, 100, 15, 20 },
    { "click_type", "Click Type", "TYPE", "click", "", 1, 0, 5, 0, 0 },
    { "click_level", "Click Level", "LEVEL", "click", "", 0, 0, 1, 0.35f, 0 },
    { "click_tone", "Click Tone", "TONE", "click", "Hz", 0, 500, 12000, 3000, 3000 },
    { "click_decay", "Click Decay", "DECAY", "click", "ms", 0, 1, 200, 12, 20 },
    { "smp_level", "Sample Level", "LEVEL", "sample", "", 0, 0, 1, 0.7f, 0 },
    { "smp_pitch", "Sample Pitch", "PITCH", "sample", "st", 0, -24, 24, 0, 0 },
    { "smp_start", "Sample Start", "START", "sample", "", 0, 0, 0.9f, 0, 0 },
    { "smp_decay", "Sample Decay", "DECAY", "sample", "ms", 0, 10, 4000, 4000, 400 },
    { "drive_type", "Drive Type", "TYPE", "drive", "", 1, 0, 6, 1, 0 },
    { "drive_amt", "Drive", "DRIVE", "drive", "", 0, 0, 1, 0.25f, 0 },
    { "drive_tone", "Drive Tone", "TONE", "drive", "Hz", 0, 500, 18000, 9000, 4000 },
    { "drive_mix", "Drive Mix", "MIX", "drive", "", 0, 0, 1, 1, 0 },
    { "drive_sub", "Drive the Sub", "DRIVE SUB", "drive", "", 2, 0, 1, 0, 0 },
    { "punch", "Punch", "PUNCH", "shape", "", 0, -1, 1, 0.2f, 0 },
    { "low_cut", "Low Cut", "LOW CUT", "shape", "Hz", 0, 10, 80, 25, 30 },
    { "eq_low", "Low", "LOW", "shape", "dB", 0, -12, 12, 0, 0 },
    { "eq_mid_freq", "Mid Frequency", "MID FREQ", "shape", "Hz", 0, 150, 3000, 400, 500 },
    { "eq_mid", "Mid", "MID", "shape", "dB", 0, -18, 9, -3, 0 },
    { "eq_high", "High", "HIGH", "shape", "dB", 0, -12, 12, 0, 0 },
    { "rmb_on", "Rumble On", "RUMBLE", "rumble", "", 2, 0, 1, 1, 0 },
    { "rmb_level", "Rumble Amount", "AMOUNT", "rumble", "", 0, 0, 1, 0.45f, 0 },
    { "rmb_decay", "Rumble Decay", "DECAY", "rumble", "", 0, 0, 1, 0.6f, 0 },
    { "rmb_delay", "Rumble Delay", "DELAY", "rumble", "", 1, 0, 5, 2, 0 },
    { "rmb_feedback", "Rumble Feedback", "FEEDBACK", "rumble", "", 0, 0, 0.9f, 0.35f, 0 },
    { "rmb_drive", "Rumble Drive", "DRIVE", "rumble", "", 0, 0, 1, 0.4f, 0 },
    { "rmb_lp", "Rumble Low-pass", "LOW-PASS", "rumble", "Hz", 0, 60, 1000, 220, 200 },
    { "rmb_tune", "Tune the Rumble", "TUNED", "rumble", "", 2, 0, 1, 1, 0 },
    { "rmb_duck", "Rumble Duck", "DUCK", "rumble", "", 0, 0, 1, 0.85f, 0 },
    { "rmb_release", "Duck Release", "RELEASE", "rumble", "ms", 0, 20, 1000, 220, 200 },
    { "rmb_output", "Rumble Output", "OUTPUT", "rumble", "", 1, 0, 1, 0, 0 },
    { "vel_sens", "Velocity", "VELOCITY", "out", "", 0, 0, 1, 0.5f, 0 },
    { "clip", "Clipper", "CLIP", "out", "", 2, 0, 1, 1, 0 },
    { "ceiling", "Ceiling", "CEILING", "out", "dB", 0, -12, 0, -0.8f, 0 },
    { "out_gain", "Output", "OUTPUT", "out", "dB", 0, -24, 12, 0, 0 },
    { "seq_on", "Sequencer On", "SEQ", "seq", "", 2, 0, 1, 1, 0 },
    { "seq_rate", "Step Rate", "RATE", "seq", "", 1, 0, 3, 0, 0 },
    { "seq_swing", "Swing", "SWING", "seq", "", 0, 0, 0.6f, 0, 0 },
    { "seq_len", "Pattern Length", "LENGTH", "seq", "", 0, 1, 16, 16, 0 },
    { "seq_human", "Humanize", "HUMAN", "seq", "", 0, 0, 1, 0, 0 },
};

TEST (ParamCatalogue, EntriesInHostOrder)
{
    const auto& defs = tw::paramDefs();
    // 59 entries and 16 steps make 75. Both sizes are asserted, not just expected, because the
    // loop below indexes the definitions by the table's positions.
    ASSERT_EQ (defs.size(), 75u);
    ASSERT_EQ (std::size (expectedEntries), 59u);

    for (size_t i = 0; i < std::size (expectedEntries); ++i)
    {
        const auto& e = expectedEntries[i];
        const auto& d = defs[i];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (d.id, e.id);
        EXPECT_EQ (d.name, e.name);
        EXPECT_EQ (d.label, e.label);
        EXPECT_EQ (d.group, e.group);
        EXPECT_EQ (d.unit, e.unit);
        EXPECT_EQ (d.kind, e.kind);
        EXPECT_FLOAT_EQ (d.minValue, e.lo);
        EXPECT_FLOAT_EQ (d.maxValue, e.hi);
        EXPECT_FLOAT_EQ (d.defaultValue, e.def);
        EXPECT_FLOAT_EQ (d.centre, e.centre);
        EXPECT_FALSE (d.help.isEmpty());
        // Choices run from index 0 to hi, so drive_type with hi 6 needs seven names. The other
        // kinds must carry no names at all.
        if (d.kind == ParamDef::choice)
            EXPECT_EQ (d.choices.size(), (int) e.hi + 1);
        else
            EXPECT_TRUE (d.choices.isEmpty());
    }

    // The order of names matters as much as their spelling, since a choice's value is its index:
    // the defaults in the table select F for key (5), Tape for drive_type (1) and 1/16 for
    // rmb_delay (2).
    EXPECT_EQ (defs[0].choices.joinIntoString (","), "C,C#,D,D#,E,F,F#,G,G#,A,A#,B");
    EXPECT_EQ (tw::findParamDef ("drive_type")->choices.joinIntoString (","), "Soft,Tape,Tube,Hard Clip,Fold,Crush,Rectify");
    EXPECT_EQ (tw::findParamDef ("rmb_delay")->choices.joinIntoString (","), "Off,1/32,1/16,1/8,3/16,1/4");
}

TEST (ParamCatalogue, StepsAreAFourOnTheFloorPattern)
{
    const auto& defs = tw::paramDefs();
    for (int n = 1; n <= 16; ++n)
    {
        // Steps are numbered from 1 and follow the 59 other entries: step 1 is at index 59 and
        // step 16 at index 74, the last one.
        const auto& d = defs[(size_t) (58 + n)];
        SCOPED_TRACE (n);
        EXPECT_EQ (d.id, "step" + juce::String (n));
        EXPECT_EQ (d.name, "Step " + juce::String (n));
        EXPECT_EQ (d.label, juce::String (n));
        EXPECT_EQ (d.group, "steps");
        EXPECT_EQ (d.kind, ParamDef::choice);
        EXPECT_EQ (d.choices.joinIntoString (","), "Off,On,Accent,Ghost,Roll x2,Roll x3");
        // The default is an index into the choices, so 1 is On and 0 is Off. (n - 1) % 4 is 0 for
        // steps 1, 5, 9 and 13, one hit per beat of four steps.
        EXPECT_FLOAT_EQ (d.defaultValue, (n - 1) % 4 == 0 ? 1.0f : 0.0f);
    }
}

TEST (ParamCatalogue, SkewsPutTheCentreMidway)
{
    // Each skew is log(0.5) / log((centre - min) / (max - min)). For glide that is 80 / 500 = 0.16
    // and -0.6931 / -1.8326 = 0.3782; for pitch_time, 55 / 495 = 0.1111 gives 0.3155. The list
    // holds the 15 entries with a centre other than 0, so a changed range or centre needs a new
    // number here too.
    const std::pair<const char*, double> skews[] = {
        { "glide", 0.3782 }, { "pitch_time", 0.3155 }, { "attack", 0.4307 }, { "hold", 0.4307 },
        { "decay", 0.3220 }, { "sub_decay", 0.3150 }, { "sub_fade", 0.4307 }, { "click_tone", 0.4542 },
        { "click_decay", 0.2951 }, { "smp_decay", 0.2981 }, { "drive_tone", 0.4307 }, { "low_cut", 0.5533 },
        { "eq_mid_freq", 0.3305 }, { "rmb_lp", 0.3640 }, { "rmb_release", 0.4090 },
    };

    tw::test::ParameterHost host;
    for (auto [id, skew] : skews)
    {
        SCOPED_TRACE (id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (host.apvts.getParameter (id));
        ASSERT_NE (p, nullptr);
        EXPECT_NEAR (p->range.skew, skew, 5e-4);
        // Checks the skew by its effect: the middle of the normalised range must come out as the
        // centre in plain units.
        EXPECT_NEAR (p->range.convertFrom0to1 (0.5f), tw::findParamDef (id)->centre, 1e-2);
    }

    // A centre of 0 must leave the range linear. For fine, 0 is also the true middle of -100 to
    // 100, so a skew of 1 is right either way.
    auto* fine = dynamic_cast<juce::AudioParameterFloat*> (host.apvts.getParameter ("fine"));
    EXPECT_FLOAT_EQ (fine->range.skew, 1.0f);
}

TEST (ParamCatalogue, OnlyPatternLengthMovesInWholeSteps)
{
    tw::test::ParameterHost host;
    for (auto& d : tw::paramDefs())
    {
        if (d.kind != ParamDef::continuous)
            continue;
        // Continuous entries must be float parameters. The pattern length is one of them, with its
        // whole steps coming from the range's interval and not from a choice or integer parameter.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (host.apvts.getParameter (d.id));
        ASSERT_NE (p, nullptr) << d.id;
        EXPECT_FLOAT_EQ (p->range.interval, d.id == "seq_len" ? 1.0f : 0.0f) << d.id;
        EXPECT_EQ (p->getLabel(), d.unit) << d.id;
    }

    // The interval of 1 snaps a value between steps to the nearest one, so 7.4 is stored as 7.
    host.setPlain ("seq_len", 7.4f);
    EXPECT_FLOAT_EQ (host.plain ("seq_len"), 7.0f);
}

TEST (ParamCatalogue, HostSeesEveryEntryInOrder)
{
    tw::test::ParameterHost host;
    const auto& params = host.getParameters();
    ASSERT_EQ (params.size(), 75);
    for (int i = 0; i < params.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), tw::paramDefs()[(size_t) i].id);
        EXPECT_EQ (withId->getName (100), tw::paramDefs()[(size_t) i].name);
        // JUCE uses the version hint when it orders parameters for Audio Unit hosts, so changing
        // the hint of an existing entry can move it there even if the catalogue's order stays the
        // same.
        EXPECT_EQ (withId->getVersionHint(), 1);
    }
}

TEST (ParamCatalogue, DisplayTexts)
{
    // The pairs sit at the borders of the formatting rules. 999.6 shows as "1000 Hz" because the
    // switch to kHz goes by the value before rounding, while 1000 itself is already "1.0 kHz".
    // Times gain a decimal when short and turn into seconds when long, and entries without a unit
    // read as percent, except the pattern length, which counts steps.
    const struct { const char* id; float value; const char* text; } cases[] = {
        { "click_tone", 1000.0f, "1.0 kHz" },
        { "click_tone", 999.6f, "1000 Hz" },
        { "click_tone", 3000.0f, "3.0 kHz" },
        { "rmb_lp", 220.4f, "220 Hz" },
        { "decay", 450.0f, "450 ms" },
        { "attack", 4.5f, "4.5 ms" },
        { "decay", 1500.0f, "1.50 s" },
        { "ceiling", -0.8f, "-0.8 dB" },
        { "pitch_amt", 30.0f, "30.0 st" },
        { "fine", -12.4f, "-12 ct" },
        { "body_level", 0.35f, "35%" },
        { "punch", -1.0f, "-100%" },
        { "seq_len", 16.0f, "16 steps" },
    };

    tw::test::ParameterHost host;
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto* p = host.apvts.getParameter (c.id);
        // getText takes a normalised value, so each plain value passes through the range and back
        // before it is formatted.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0), juce::String (juce::CharPointer_UTF8 (c.text)));
    }

    auto* phase = host.apvts.getParameter ("phase");
    // The two escaped bytes are the degree sign in UTF-8, hence the explicit CharPointer_UTF8. The
    // catalogue's unit stays "deg"; only the displayed text uses the sign.
    EXPECT_EQ (phase->getText (phase->convertTo0to1 (30.0f), 0), juce::String (juce::CharPointer_UTF8 ("30\xc2\xb0")));
}

TEST (ParamCatalogue, HelpLine)
{
    // The line starts with the entry's full name, not its short label: "Step 3" and not "3". An
    // unknown id gives an empty string.
    EXPECT_EQ (tw::helpFor ("decay"), "Decay: How long the body rings. Short for minimal, long for boomy kicks.");
    EXPECT_EQ (tw::helpFor ("step3"), "Step 3: Click to switch this step on or off. Right-click for accent, ghost and rolls.");
    EXPECT_EQ (tw::helpFor ("nope"), "");
}

// The tree stores values normalised, so skewed defaults come back within float rounding.
void expectSettingsNear (const tw::Settings& actual, const tw::Settings& expected)
{
    // Visits both structs with the same function, so equal positions hold the same field. Casting
    // to double lets switches, indices and floats share one list.
    std::vector<std::pair<juce::String, double>> a, e;
    tw::Settings::visit (actual, [&a] (const char* id, auto v) { a.emplace_back (id, (double) v); });
    tw::Settings::visit (expected, [&e] (const char* id, auto v) { e.emplace_back (id, (double) v); });
    ASSERT_EQ (a.size(), 52u);
    // The tolerance is relative above 1 and absolute below: a decay of 450 may be off by 0.0045, a
    // level of 0.5 by 0.00001.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i].second, e[i].second, 1e-5 * std::max (1.0, std::abs (e[i].second))) << a[i].first;
}

TEST (SettingsSnapshot, FreshTreeEqualsDefaults)
{
    tw::test::ParameterHost host;
    expectSettingsNear (tw::settingsFromState (host.apvts), tw::Settings {});

    // Field names are the parameter ids, and every sound parameter has one.
    int fields = 0;
    const tw::Settings defaults;
    // Looks up each field's id in the catalogue. The reverse does not hold, as 75 entries face 52
    // fields. A new field changes the count here and in expectSettingsNear.
    tw::Settings::visit (defaults, [&fields] (const char* id, auto) { ++fields; EXPECT_NE (tw::findParamDef (id), nullptr) << id; });
    EXPECT_EQ (fields, 52);
}

TEST (SettingsSnapshot, ReadsPlainValuesWithRoundingAndSwitchThreshold)
{
    // setPlain goes through the parameter, while the raw writes below change the tree's stored
    // number directly and so can leave a choice between two indices. Reading must round to the
    // nearest: 6.6 gives 7, where truncation would give 6, and 2.4 gives 2. Both switches end up
    // opposite to their defaults, so an unread one would show.
    tw::test::ParameterHost host;
    host.setPlain ("decay", 1234.0f);
    host.setPlain ("ceiling", -6.0f);
    host.setPlain ("fine", -37.0f);
    *host.apvts.getRawParameterValue ("key") = 6.6f;        // raw write between two indices
    *host.apvts.getRawParameterValue ("drive_type") = 2.4f;
    *host.apvts.getRawParameterValue ("clip") = 0.5f;        // exactly 0.5 is off
    *host.apvts.getRawParameterValue ("drive_sub") = 0.51f;

    auto s = tw::settingsFromState (host.apvts);
    EXPECT_NEAR (s.decay, 1234.0f, 0.05f);
    EXPECT_NEAR (s.ceiling, -6.0f, 1e-4f);
    EXPECT_NEAR (s.fine, -37.0f, 1e-3f);
    EXPECT_EQ (s.key, 7);
    EXPECT_EQ (s.drive_type, 2);
    EXPECT_FALSE (s.clip);
    EXPECT_TRUE (s.drive_sub);
}

TEST (SettingsSnapshot, TakingASnapshotAllocatesNothing)
{
    tw::test::ParameterHost host;
    tw::Settings s;
    {
        // The host and the settings exist before counting starts, and the scope closes before the
        // comparison, whose vectors and strings allocate. The first of the 100 snapshots is
        // counted too, so setup done lazily on first use would fail.
        tw::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            s = tw::settingsFromState (host.apvts);
        EXPECT_EQ (counter.allocations(), 0u);
    }
    expectSettingsNear (s, tw::Settings {});
}

} // namespace
