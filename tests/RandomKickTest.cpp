/*
 * Checks the random kick generator on its own, then the surprise action that applies its result to
 * a processor. The first half calls randomKick with seeded generators and compares the returned id
 * and value pairs with a table of expected ids and ranges, by position. Locks, draw counts and
 * value frequencies are all tested through repeatable seeds. The second half runs design.surprise
 * on a fixture and reads the parameters, preset name and returned message back; equal seeds let it
 * rebuild the expected values with a second randomKick call.
 */
#include "plugin/ParamCatalogue.h"
#include "sound-design/RandomKick.h"
#include "support/SoundDesignFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using tw::test::setPlain;
using tw::test::plain;

namespace
{

using tw::ChangeList;

// One expected output entry. Position matters, because the tests compare rows[i] with changes[i],
// and indices 0, 4 and 24 are also used directly for body_wave, attack and rmb_on. A row with lo
// equal to hi, such as attack, is a fixed value.
struct Row
{
    const char* id;
    float lo, hi;  // drawn range, both ends included (float rounding can land on the top)
};

// The generated parameters in output order.
const Row rows[] = {
    { "body_wave", 0, 4 }, { "pitch_amt", 14, 48 }, { "pitch_time", 25, 110 }, { "pitch_bend", 0, 0.7f },
    { "attack", 0, 0 }, { "hold", 0, 60 }, { "decay", 180, 900 }, { "decay_curve", 0.2f, 0.8f },
    { "phase", 0, 90 }, { "sub_level", 0.25f, 0.7f }, { "sub_decay", 250, 1500 }, { "sub_fade", 0, 40 },
    { "click_type", 0, 5 }, { "click_level", 0.1f, 0.55f }, { "click_tone", 1200, 7000 }, { "click_decay", 4, 40 },
    { "drive_type", 0, 6 }, { "drive_amt", 0.05f, 0.75f }, { "drive_tone", 3000, 14000 }, { "drive_mix", 0.6f, 1 },
    { "punch", -0.1f, 0.7f }, { "eq_mid_freq", 250, 700 }, { "eq_mid", -9, 0 }, { "eq_high", -3, 3 },
    { "rmb_on", 0, 1 }, { "rmb_level", 0.3f, 0.75f }, { "rmb_decay", 0.4f, 0.95f }, { "rmb_delay", 0, 5 },
    { "rmb_feedback", 0.2f, 0.7f }, { "rmb_drive", 0.2f, 0.9f }, { "rmb_lp", 120, 350 }, { "rmb_duck", 0.7f, 1 },
    { "rmb_release", 120, 380 },
};

// Well spread seeds: a juce::Random seeded with a small number starts with small draws.
std::vector<juce::int64> seeds (int count)
{
    // The fixed master seed gives the same list on each run, and a shorter list is a prefix of a
    // longer one.
    juce::Random master (42);
    std::vector<juce::int64> result;
    for (int i = 0; i < count; ++i)
        result.push_back (master.nextInt64());
    return result;
}

ChangeList kick (juce::int64 seed, const juce::StringArray& locks = {})
{
    // A fresh generator per call means two calls with one seed see the same stream, so a locked
    // kick can be compared with an unlocked one value by value.
    juce::Random r (seed);
    return tw::randomKick (r, locks);
}

ChangeList withoutSection (const ChangeList& changes, const juce::String& section)
{
    // Keeps the original order, since the result is compared with a whole ChangeList. Each id must
    // be in the catalogue, because the lookup result is dereferenced directly.
    ChangeList kept;
    for (auto& c : changes)
        if (tw::findParamDef (c.first)->group != section)
            kept.push_back (c);
    return kept;
}

TEST (RandomKick, UnlockedKickHasEveryRowInOrderWithAttackZero)
{
    for (auto seed : seeds (4))
    {
        auto changes = kick (seed);
        // Must stop the test on a mismatch: the loop below indexes rows by the position in
        // changes.
        ASSERT_EQ (changes.size(), std::size (rows));
        for (size_t i = 0; i < changes.size(); ++i)
            EXPECT_EQ (changes[i].first, rows[i].id) << "row " << i;
        EXPECT_EQ (changes[4].second, 0.0f);
    }
}

TEST (RandomKick, AllSectionsLockedGivesNothing)
{
    EXPECT_TRUE (kick (7, tw::randomKickSections()).empty());
}

// Each lock key removes exactly the rows of the catalogue section of that name, and leaves every
// other value exactly as an unlocked kick from the same seed would have it: draws are made for
// locked rows too.
TEST (RandomKick, LockingASectionLeavesTheOthersDrawnTheSame)
{
    for (auto seed : seeds (50))
    {
        const auto all = kick (seed);
        for (auto& section : tw::randomKickSections())
            EXPECT_EQ (kick (seed, { section }), withoutSection (all, section)) << section << " seed " << seed;

        // Two locks together must equal removing the two sections one after the other.
        EXPECT_EQ (kick (seed, { "click", "rumble" }), withoutSection (withoutSection (all, "click"), "rumble"));
    }
}

TEST (RandomKick, LockKeysAreExact)
{
    // Wrong case, a trailing space and names that are not lock keys must lock nothing, so all 33
    // rows come back.
    EXPECT_EQ (kick (5, { "Body", "body ", "tune", "out" }).size(), std::size (rows));
}

// The generator consumes one draw per row except attack (none) and the body wave (two when the
// first says "not sine"), so a kick advances the stream by 32 or 33 steps.
TEST (RandomKick, ConsumesOneDrawPerRowAndASecondForANonSineWave)
{
    int sawSine = 0, sawOther = 0;
    for (auto seed : seeds (40))
    {
        // probe runs beside r on the same seed, so it can look at the first draw without moving
        // the generator under test.
        juce::Random r (seed), probe (seed);
        const bool sine = probe.nextFloat() < 0.6f;
        (sine ? sawSine : sawOther)++;
        // Starts at 1 because nextFloat above already took one step. The next value of both
        // streams then agrees only if the kick used 32 steps for a sine or 33 otherwise.
        for (int i = 1; i < (sine ? 32 : 33); ++i)
            probe.nextInt();

        const auto changes = tw::randomKick (r, {});
        if (sine)
        {
            EXPECT_EQ (changes[0].second, 0.0f);
        }
        EXPECT_EQ (r.nextInt(), probe.nextInt()) << "seed " << seed;
    }
    EXPECT_GT (sawSine, 0);
    EXPECT_GT (sawOther, 0);
}

TEST (RandomKick, ValuesStayInTheirRangesOverManyDraws)
{
    // One generator runs on through all the kicks, and its fixed seed makes the frequencies below
    // repeatable.
    juce::Random r (1234);
    std::map<float, int> waves;
    int rumbleOff = 0;
    const int draws = 20000;

    for (int n = 0; n < draws; ++n)
    {
        const auto changes = tw::randomKick (r, {});
        for (size_t i = 0; i < changes.size(); ++i)
        {
            const auto& [id, v] = changes[i];
            auto* def = tw::findParamDef (id);
            ASSERT_NE (def, nullptr);
            ASSERT_TRUE (std::isfinite (v));
            EXPECT_GE (v, rows[i].lo) << id;
            EXPECT_LE (v, rows[i].hi) << id;
            EXPECT_GE (v, def->minValue) << id;
            EXPECT_LE (v, def->maxValue) << id;
            if (def->kind != tw::ParamDef::continuous)
            {
                EXPECT_EQ (v, std::round (v)) << id;
            }
        }
        waves[changes[0].second]++;
        rumbleOff += changes[24].second == 0.0f ? 1 : 0;
    }

    // Sine 0.6 + 0.4 / 5 = 0.68, the other four 0.08 each; the rumble is off one time in five.
    EXPECT_EQ (waves.size(), 5u);
    // Of 20000 kicks about 13600 should be sine, give or take 300, and about 1600 each of the
    // other waves, give or take 200. The margins are over four standard deviations wide.
    EXPECT_NEAR (waves[0.0f] / (double) draws, 0.68, 0.015);
    for (float w : { 1.0f, 2.0f, 3.0f, 4.0f })
        EXPECT_NEAR (waves[w] / (double) draws, 0.08, 0.01) << w;
    EXPECT_NEAR (rumbleOff / (double) draws, 0.2, 0.015);
}

} // namespace

namespace
{

class Surprise : public tw::test::SoundDesignFixture
{
};

TEST_F (Surprise, AllLockedChangesNothingButTheName)
{
    processor.setCurrentProgram (4);
    const auto before = snapshot();
    juce::Random r (11);

    // The locks go in scrambled, yet the message must list them as body, click, drive, rumble,
    // shape, sub.
    EXPECT_EQ (design.surprise (r, { "sub", "shape", "rumble", "drive", "click", "body" }),
               "A new kick (kept locked: body, click, drive, rumble, shape, sub).");
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (processor.getPresetName(), "Surprise");
    // Only the displayed name changes; the program index stays on the one loaded above.
    EXPECT_EQ (processor.getCurrentProgram(), 4);
}

TEST_F (Surprise, AppliesTheDrawnValuesOverTheCurrentSound)
{
    // Parameters the generator never draws, away from their defaults.
    const std::pair<const char*, float> kept[] = {
        { "key", 3 }, { "octave", 2 }, { "fine", 25 }, { "scale", 2 }, { "glide", 40 }, { "body_level", 0.5f },
        { "smp_level", 0.2f }, { "smp_pitch", 5 }, { "drive_sub", 1 }, { "low_cut", 40 }, { "eq_low", 4 },
        { "rmb_tune", 0 }, { "rmb_output", 1 }, { "vel_sens", 0.9f }, { "clip", 0 }, { "ceiling", -3 },
        { "out_gain", -5 }, { "seq_on", 0 }, { "seq_rate", 2 }, { "step5", 3 }, { "step16", 4 },
    };
    for (auto& [id, v] : kept)
        setPlain (processor, id, v);
    // Read back after setting rather than copied from the table, so the exact comparison below is
    // against what the parameter really reports.
    std::map<juce::String, float> keptValues;
    for (auto& [id, v] : kept)
        keptValues[id] = plain (processor, id);

    for (auto seed : seeds (20))
    {
        // surprise uses up r, while same replays the stream to give the expected changes. The
        // seeds are applied on top of one another, so the kept values must survive all 20 kicks.
        juce::Random r (seed), same (seed);
        EXPECT_EQ (design.surprise (r, {}), "A brand-new kick. Not quite? Press again, or UNDO.");

        for (auto& [id, v] : tw::randomKick (same, {}))
        {
            auto* p = processor.apvts.getParameter (id);
            // Compared in the normalised 0 to 1 range, where one small tolerance suits parameters
            // as different as a 0.7 bend and a 14000 tone.
            EXPECT_NEAR (p->getValue(), p->convertTo0to1 (v), 1e-6f) << id;
        }
        for (auto& [id, v] : keptValues)
            EXPECT_EQ (plain (processor, id), v) << id;
    }
    EXPECT_EQ (processor.getPresetName(), "Surprise");
}

TEST_F (Surprise, LockedSectionsKeepTheirValues)
{
    processor.setCurrentProgram (1);
    // Taken after the program change, so these are the loaded program's values and not the
    // defaults.
    const float decay = plain (processor, "decay"), rmbLp = plain (processor, "rmb_lp");
    juce::Random r (5);

    EXPECT_EQ (design.surprise (r, { "rumble", "body" }), "A new kick (kept locked: body, rumble).");
    EXPECT_EQ (plain (processor, "decay"), decay);
    EXPECT_EQ (plain (processor, "rmb_lp"), rmbLp);
}

} // namespace
