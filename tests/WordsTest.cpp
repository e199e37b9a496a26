/*
 * Checks how free text becomes kick settings, first as plain data and then on a live processor.
 * The Words tests call tw::interpretWords and look at its two results: the labels it understood
 * and an ordered list of id and value changes. The ApplyWords tests push text through
 * design.applyWords and compare the reply, the preset name and the parameter values that result.
 * The last test feeds random texts from a fixed seed to the fuzz probe.
 */
#include "plugin/ParamCatalogue.h"
#include "model/FactoryPresets.h"
#include "probes/WordsProbe.h"
#include "sound-design/Words.h"
#include "support/SoundDesignFixture.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <optional>

using tw::test::setPlain;
using tw::test::plain;

namespace
{

// Gives an empty optional for a missing id, so an expected 0.0 (as for rmb_on) fails when the id
// is absent instead of passing by accident.
std::optional<float> valueOf (const tw::ChangeList& changes, const juce::String& id)
{
    for (auto& [cid, v] : changes)
        if (cid == id)
            return v;
    return std::nullopt;
}

// Returns -1 when the id is missing. Order matters to the tests because a later rule overwrites an
// existing entry in place and appends only new ids.
int indexOf (const tw::ChangeList& changes, const juce::String& id)
{
    for (size_t i = 0; i < changes.size(); ++i)
        if (changes[i].first == id)
            return (int) i;
    return -1;
}

const tw::FactoryPreset& preset (const juce::String& name)
{
    for (auto& p : tw::factoryPresets())
        if (p.name == name)
            return p;
    // Throwing ends the test at a misspelt or renamed preset, before anything is compared.
    throw std::runtime_error ("no such preset");
}

struct Case
{
    const char* text;
    // Labels come in rule order, not text order: "short punchy 909" gives "909, short, punchy". An
    // empty string means nothing was recognised.
    const char* labels;  // joined with ", "
    // Ids left out here go unchecked, so an empty list beside a label, as for "subtle", tests the
    // label alone.
    std::vector<std::pair<const char*, float>> values;  // some of the resulting values
};

// Rows that look alike mark the edges of matching: "big room" is known but "bigroom" is not, and
// "lo-fi" matches while "lo" and "fi" two spaces apart do not. Where rules clash, the later label
// decides: "clean but aggressive" ends with punch at 0 because clean comes after aggressive.
const Case cases[] = {
    // A phrase inside a phrase: "no rumble" also holds " rumble", and the later rule wins.
    { "no rumble", "rumble, dry", { { "rmb_on", 0.0f }, { "rmb_level", 0.7f } } },
    { "without rumble", "rumble, dry", { { "rmb_on", 0.0f } } },
    { "dry rolling", "rolling, dry", { { "rmb_on", 0.0f }, { "rmb_delay", 2.0f }, { "rmb_feedback", 0.65f } } },
    // Words match by their beginning.
    { "punchier", "punchy", { { "punch", 0.6f }, { "pitch_time", 40.0f }, { "click_level", 0.45f } } },
    { "subway", "deep", { { "sub_level", 0.75f }, { "eq_low", 3.0f } } },
    { "subtle", "deep", {} },
    { "darker", "dark", { { "click_tone", 1500.0f }, { "drive_tone", 3000.0f }, { "rmb_lp", 150.0f }, { "eq_high", -3.0f } } },
    { "lo-fi", "lo-fi", { { "drive_type", 5.0f }, { "drive_amt", 0.55f } } },
    { "lofi", "lo-fi", { { "drive_type", 5.0f }, { "drive_amt", 0.55f } } },
    { "Bitcrushed!", "lo-fi", { { "drive_type", 5.0f }, { "drive_amt", 0.55f } } },
    { "lo  fi", "", {} },
    { "sunday", "", {} },
    { "", "", {} },
    { "HARD-TECHNO!", "hard techno", { { "drive_amt", 0.7f } } },
    { "big room", "peak time", { { "drive_amt", 0.4f } } },
    { "bigroom", "", {} },
    { "short punchy 909", "909, short, punchy", { { "decay", 200.0f }, { "out_gain", 3.0f }, { "punch", 0.6f } } },
    { "huge nasty knock", "knocky, huge, growling", { { "click_type", 3.0f }, { "rmb_decay", 0.95f }, { "rmb_drive", 0.9f } } },
    { "clean but aggressive", "aggressive, clean", { { "drive_type", 3.0f }, { "drive_amt", 0.0f }, { "punch", 0.0f } } },
};

TEST (Words, Cases)
{
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto r = tw::interpretWords (c.text);
        EXPECT_EQ (r.understood.joinIntoString (", "), juce::String (c.labels));
        for (auto& [id, v] : c.values)
            EXPECT_EQ (valueOf (r.changes, id), v) << id;
        // Text without a label must not alter the sound either, so the change list has to be empty
        // too.
        if (juce::String (c.labels).isEmpty())
        {
            EXPECT_TRUE (r.changes.empty());
        }
    }
}

// "hardcore" holds " hard": the hard techno base comes first, then the gabber preset overwrites
// the ids both name in place and appends its own.
TEST (Words, HardcoreLayersGabberOverHardTechno)
{
    auto r = tw::interpretWords ("hardcore");
    EXPECT_EQ (r.understood.joinIntoString (", "), "hard techno, gabber");

    auto& hard = preset ("Hard Techno Punch").changes;
    auto& gabber = preset ("Distorted Gabber").changes;
    // Only the ids are compared, since gabber may have replaced the values at these positions.
    for (size_t i = 0; i < hard.size(); ++i)
        EXPECT_EQ (r.changes[i].first, hard[i].first);

    EXPECT_EQ (valueOf (r.changes, "pitch_amt"), 48.0f);        // both: gabber's value, hard's place
    EXPECT_EQ (valueOf (r.changes, "rmb_level"), 0.35f);        // hard techno only
    // The size is cast to int because indexOf can return -1; compared with an unsigned size, that
    // would turn into a huge number and pass.
    EXPECT_GT (indexOf (r.changes, "decay_curve"), (int) hard.size() - 1);  // gabber only, appended
    EXPECT_EQ (r.changes.back(), (std::pair<juce::String, float> ("rmb_on", 0.0f)));
    for (auto& [id, v] : gabber)
        EXPECT_EQ (valueOf (r.changes, id), v) << id;
}

TEST (Words, PunctuationAndCaseDoNotMatter)
{
    auto a = tw::interpretWords ("Berlin, dark.");
    auto b = tw::interpretWords ("berlin dark");
    EXPECT_EQ (a.changes, b.changes);
    EXPECT_EQ (a.understood.joinIntoString (", "), "Berlin, dark");

    // The dark value replaces the Berghain one where the preset put it.
    EXPECT_EQ (indexOf (a.changes, "click_tone"), indexOf (preset ("Berghain Rumble").changes, "click_tone"));
    // Also proves that click_tone is present, which the index comparison above cannot do alone:
    // two missing ids would both give -1.
    EXPECT_EQ (valueOf (a.changes, "click_tone"), 1500.0f);
}

// Every word of every rule at once: each id at most once, every id in the catalogue, every value
// inside its parameter's range.
TEST (Words, EverythingAtOnceStaysInTheCatalogue)
{
    auto r = tw::interpretWords ("berlin hard schranz gabber hypnotic industrial minimal peak 909 808 melodic dub "
                                 "short long punchy deep distorted clipped clean lofi metal wood bright dark zap "
                                 "round rolling rumble dry huge growl");
    // One label for each word in the text, twelve on its first line and nineteen after it. A word
    // that triggers a second rule, or none, changes the total.
    EXPECT_EQ (r.understood.size(), 12 + 19);

    juce::StringArray seen;
    for (auto& [id, v] : r.changes)
    {
        auto* def = tw::findParamDef (id);
        // ASSERT rather than EXPECT, because def is dereferenced below.
        ASSERT_NE (def, nullptr) << id;
        EXPECT_TRUE (seen.addIfNotAlreadyThere (id)) << id;
        EXPECT_GE (v, def->minValue) << id;
        EXPECT_LE (v, def->maxValue) << id;
    }
}

TEST (Words, SameTextSameResult)
{
    auto a = tw::interpretWords ("dark rolling rumble");
    auto b = tw::interpretWords ("dark rolling rumble");
    EXPECT_EQ (a.changes, b.changes);
    EXPECT_EQ (a.understood, b.understood);
}

} // namespace

namespace
{

// Each test gets a fresh fixture, so parameters set in one do not reach the next.
class ApplyWords : public tw::test::SoundDesignFixture
{
};

TEST_F (ApplyWords, NothingToGoOnChangesNothing)
{
    setPlain (processor, "decay", 555.0f);
    const auto before = snapshot();

    EXPECT_EQ (design.applyWords (" \t  "), "Type a few words first, like \"dark rolling rumble\" or \"short punchy 909\".");
    EXPECT_EQ (design.applyWords ("sunday"), "I didn't recognise those words. Try: punchy, short, long, deep, distorted, "
                                             "dark, bright, rumble, rolling, berlin, 909...");
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (processor.getPresetName(), "Init Kick");
}

TEST_F (ApplyWords, BuildsOverTheDefaultsAndKeepsTheTrack)
{
    setPlain (processor, "key", 4.0f);
    setPlain (processor, "seq_len", 7.0f);
    setPlain (processor, "out_gain", -6.0f);
    setPlain (processor, "drive_amt", 1.0f);

    // The reply lists the recognised labels and adds a full stop, while the preset name below is
    // the typed text, trimmed but with its case and punctuation kept.
    EXPECT_EQ (design.applyWords ("  Berlin, dark. "), "Made a kick from: Berlin, dark.");
    EXPECT_EQ (processor.getPresetName(), "Berlin, dark.");

    EXPECT_EQ (plain (processor, "key"), 4.0f);
    EXPECT_EQ (plain (processor, "seq_len"), 7.0f);
    EXPECT_EQ (plain (processor, "out_gain"), 0.0f);              // not in the words: back to its default
    EXPECT_NEAR (plain (processor, "drive_amt"), 0.35f, 1e-6f);    // from the Berlin base
    EXPECT_NEAR (plain (processor, "click_tone"), 1500.0f, 0.1f);  // dark, over the base
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (ApplyWords, LongTextNamesThePresetWithItsFirst32Characters)
{
    const juce::String text ("short punchy kick for the peak of a set");
    // Guards the premise: with the "!" the text has 40 characters, so the name must be cut, here
    // in the middle of "of".
    ASSERT_EQ (text.length(), 39);
    design.applyWords (text + "!");
    EXPECT_EQ (processor.getPresetName(), "short punchy kick for the peak o");
}

TEST_F (ApplyWords, TheSameWordsTwiceMakeNoChangeTheSecondTime)
{
    design.applyWords ("dark rolling rumble");
    const auto first = snapshot();

    // Created after the first call, so it counts only what the second one sends to the host.
    tw::test::NotificationCounter host (processor);
    EXPECT_EQ (design.applyWords ("dark rolling rumble"), "Made a kick from: dark, rolling, rumble.");
    EXPECT_EQ (host.valueChanges, 0);
    EXPECT_EQ (host.gestures, 0);
    EXPECT_EQ (snapshot(), first);
}

} // namespace

namespace
{

// The fuzz target's checks over random texts built from rule words, separators and noise.
TEST (Words, RandomTextsGiveCatalogueValuesOnly)
{
    const char* pieces[] = { "berlin", "hard", "techno", "hardcore", "no", "rumble", "dry", "lo", "fi", "big", "room",
                             "909", "808", "sub", "dark", "punch", "clean", "zap", " ", "  ", ",", ".", ";", "!", "?",
                             "-", "\t", "\n", "\xc3\xa9", "\xe2\x80\x94", "WITHOUT", "Rolling", "x" };
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
    juce::Random random (77);
    for (int i = 0; i < 2000; ++i)
    {
        juce::String text;
        // Draws 0 to 11 pieces, so empty text occurs too. Nothing is put between them, so words
        // may run together unless a separator is drawn.
        for (int n = random.nextInt (12); --n >= 0;)
            text << juce::String::fromUTF8 (pieces[random.nextInt ((int) std::size (pieces))]);

        // The length is in bytes, not characters, as some pieces take several bytes in UTF-8.
        const auto problem = tw::fuzz::probeWords ((const std::uint8_t*) text.toRawUTF8(), text.getNumBytesAsUTF8());
        ASSERT_TRUE (problem.isEmpty()) << problem << "\ntext: " << text;
    }
}

} // namespace
