// Voices played from a voice table sound exactly as the live voices do: the same bits for every
// body wave and click, with and without the sample layer, at any velocity, stolen, while levels
// ramp, gliding, key-tracked, and when a table arrives or goes in the middle of a voice.

#include "engine/CpuDispatch.h"
#include "plugin/ParamCatalogue.h"
#include "support/BuildSpeed.h"
#include "support/PresetSettings.h"
#include "support/ScriptedRender.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tw;
using namespace tw::test;

namespace
{

// The sanitizer and unoptimised builds compare on the code level the CPU runs only.
constexpr bool onBothCodeLevels = fullSpeedBuild;

// Every layer sounding, the chain dry so that any difference reaches the output unmasked.
Settings allLayers (int wave, int click)
{
    auto s = cleanSettings();
    s.body_wave = wave;
    s.click_type = click;
    s.click_level = 0.5f;
    s.smp_level = 0.6f;
    s.vel_sens = 0.7f;
    return s;
}

// A kick, then four in 200 samples (the fourth steals a voice), then a quiet one.
const std::vector<Hit> overlappingKicks { { 0, 1.0f }, { 6000, 0.5f }, { 6100, 0.9f }, { 6200, 0.7f }, { 30000, 0.3f } };

struct Comparison
{
    long firstDifference;
    int blocksFromTable;
};

// The same script on an engine rendering live and on one building its tables inline.
Comparison compareLiveAndTable (const std::vector<SettingsFrom>& script, const std::vector<Hit>& hits,
                                std::shared_ptr<const SampleData> layer, int numSamples, int blockSize)
{
    KickEngine live, tabled;
    for (auto* e : { &live, &tabled })
    {
        e->prepare (48000.0, 512);
        e->setSample (layer);
    }
    tabled.setInlineVoiceTables (true);
    const auto a = renderScripted (live, script, hits, numSamples, blockSize);
    const auto b = renderScripted (tabled, script, hits, numSamples, blockSize);
    EXPECT_EQ (a.blocksFromTable, 0);
    return { firstDifference (a.out, b.out), b.blocksFromTable };
}

} // namespace

// On the baseline code and on the newer code the CPU may have (the table's renderer and player
// are dispatched as the live loop is).
TEST (VoiceTable, EveryWaveAndClickPlaysBitIdenticalToLive)
{
    const auto layer = decayingLayer (44100.0, 30000, 0.07);
    const int blockSizes[] { 64, 512, 97 };
    struct BaselineAgain
    {
        ~BaselineAgain() { isa::forceBaseline (false); }
    } restore;
    for (const bool baseline : { false, true })
    {
        if (baseline && ! onBothCodeLevels)
            break;
        isa::forceBaseline (baseline);
        for (int i = 0; i < 5 * 6; ++i)
        {
            const int wave = i / 6, click = i % 6;
            auto s = allLayers (wave, click);
            s.drive_sub = i % 2 == 1;
            const bool withLayer = i % 3 != 0;
            SCOPED_TRACE (testing::Message() << (baseline ? "baseline, " : "") << "wave " << wave << ", click " << click
                                             << (withLayer ? ", layer" : "") << (s.drive_sub ? ", sub driven" : ""));
            const auto r = compareLiveAndTable ({ { 0, s } }, overlappingKicks, withLayer ? layer : nullptr, 48000,
                                                blockSizes[i % 3]);
            EXPECT_EQ (r.firstDifference, -1);
            EXPECT_GT (r.blocksFromTable, 0);
        }
    }
}

TEST (VoiceTable, ChangesWhileVoicesSoundStayExact)
{
    const auto layer = decayingLayer (48000.0, 20000, 0.11);
    struct Case
    {
        const char* name;
        std::vector<SettingsFrom> (*script) (Settings);
        std::vector<Hit> hits;
    };
    const Case cases[] {
        { "levels ramp mid-voice",
          [] (Settings s) {
              auto t = s;
              t.body_level = 0.4f;
              auto u = t;
              u.click_level = 0.9f;
              u.smp_level = 0.0f;
              return std::vector<SettingsFrom> { { 0, s }, { 9000, t }, { 20000, u } };
          },
          overlappingKicks },
        { "pitch, decay and tone change mid-voice",
          [] (Settings s) {
              auto t = s;
              t.pitch_time = 30.0f;
              t.decay = 300.0f;
              t.click_tone = 5000.0f;
              return std::vector<SettingsFrom> { { 0, s }, { 4096, t }, { 6150, s } };
          },
          overlappingKicks },
        { "glide between notes",
          [] (Settings s) {
              s.glide = 40.0f;
              return std::vector<SettingsFrom> { { 0, s } };
          },
          { { 0, 1.0f, 36 }, { 3000, 1.0f, 40 }, { 3500, 0.8f, 31 }, { 30000, 1.0f, 36 }, { 40000, 1.0f, 36 } } },
        { "key tracking moves the pitch",
          [] (Settings s) { return std::vector<SettingsFrom> { { 0, s } }; },
          { { 0, 1.0f, 36 }, { 9000, 1.0f, 48 }, { 18000, 0.6f, -1 }, { 18100, 1.0f, 36 }, { 30000, 1.0f, 43 },
            { 40000, 1.0f, 43 } } },
        { "sub into the drive, full chain",
          [] (Settings s) {
              Settings d;   // the default chain: drive, punch, EQ, clipper, rumble
              d.body_wave = s.body_wave;
              d.click_type = s.click_type;
              d.drive_sub = true;
              return std::vector<SettingsFrom> { { 0, d } };
          },
          overlappingKicks },
        { "phase, attack and no hold",
          [] (Settings s) {
              s.phase = 90.0f;
              s.attack = 5.0f;
              s.hold = 0.0f;
              s.sub_fade = 0.0f;
              return std::vector<SettingsFrom> { { 0, s } };
          },
          overlappingKicks },
    };

    const int shapes[][2] { { 0, 0 }, { 4, 4 }, { 2, 5 }, { 3, 2 } };
    for (const auto& c : cases)
    {
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", wave " << shape[0] << ", click " << shape[1]);
            const auto r = compareLiveAndTable (c.script (allLayers (shape[0], shape[1])), c.hits, layer, 48000, 256);
            EXPECT_EQ (r.firstDifference, -1);
            EXPECT_GT (r.blocksFromTable, 0);
        }
    }
}

// A table left playing after one of its settings changed would sound the old setting: every
// sound parameter is changed between two kicks and the second must be the live one.
TEST (VoiceTable, EverySettingChangeIsHeardAtOnce)
{
    const auto layer = decayingLayer (44100.0, 8000, 0.05);
    const auto base = allLayers (1, 2);
    Settings::visit (base, [&] (const char* id, const auto& value)
    {
        const auto* def = findParamDef (id);
        ASSERT_NE (def, nullptr) << id;
        auto changed = base;
        Settings::visit (changed, [&] (const char* other, auto& field)
        {
            if (std::string_view (other) == id)
                setFromPlain (field, (float) value == def->maxValue ? def->minValue : def->maxValue);
        });
        SCOPED_TRACE (id);
        const auto r = compareLiveAndTable ({ { 0, base }, { 12288, changed } },
                                            { { 0, 1.0f }, { 12800, 1.0f }, { 18000, 0.8f } }, layer, 24000, 512);
        EXPECT_EQ (r.firstDifference, -1);
    });
}

// Without inline tables the voices play live until a builder serves the request; a voice
// already sounding then moves onto the table, and back to live at a change.
TEST (VoiceTable, TakesOverMidVoiceAndHandsBackAtAChange)
{
    const auto layer = decayingLayer (48000.0, 40000, 0.03);
    for (int click = 0; click <= 5; ++click)
    {
        SCOPED_TRACE (testing::Message() << "click " << click);
        const auto s = allLayers (click % 5, click);
        auto t = s;
        t.pitch_amt = 12.0f;
        const std::vector<SettingsFrom> script { { 0, s }, { 20480, t } };
        const std::vector<Hit> hits { { 100, 1.0f }, { 26000, 0.9f }, { 40000, 1.0f } };

        KickEngine live, served;
        for (auto* e : { &live, &served })
        {
            e->prepare (48000.0, 512);
            e->setSample (layer);
        }
        int builtAt = -1;
        const auto a = renderScripted (live, script, hits, 48000, 512);
        const auto b = renderScripted (served, script, hits, 48000, 512, [&] (int start)
        {
            // Once inside the first voice and its click window, once after the change.
            if (start == 512 || start == 30720)
                if (served.buildRequestedVoiceTable() && builtAt < 0)
                    builtAt = start;
        });
        EXPECT_EQ (builtAt, 512);
        EXPECT_EQ (firstDifference (a.out, b.out), -1);
        EXPECT_GT (b.blocksFromTable, 30);
    }
}

TEST (VoiceTable, AnotherSampleLayerMidVoiceStaysExact)
{
    const auto first = decayingLayer (44100.0, 30000, 0.07);
    const auto second = decayingLayer (96000.0, 50000, 0.02);
    const auto s = allLayers (0, 4);
    KickEngine live, tabled;
    for (auto* e : { &live, &tabled })
    {
        e->prepare (48000.0, 512);
        e->setSample (first);
    }
    tabled.setInlineVoiceTables (true);
    const auto swapAt = [] (KickEngine& e, const std::shared_ptr<const SampleData>& layer)
    {
        return [&e, layer] (int start)
        {
            if (start == 8192)
                e.setSample (layer);
        };
    };
    const auto a = renderScripted (live, { { 0, s } }, overlappingKicks, 48000, 512, swapAt (live, second));
    const auto b = renderScripted (tabled, { { 0, s } }, overlappingKicks, 48000, 512, swapAt (tabled, second));
    EXPECT_EQ (firstDifference (a.out, b.out), -1);
    EXPECT_GT (b.blocksFromTable, 0);
}

// A table names its layer by address, and another layer may take that address once the first
// is gone: a table whose layer is gone serves no key.
TEST (VoiceTable, ServesNoKeyOnceItsLayerIsGone)
{
    auto layer = decayingLayer (44100.0, 4000, 0.1);
    const auto key = VoiceTableKey::of (allLayers (0, 1), 48000.0, layer.get(), 43.0f);
    const auto table = renderVoiceTable (key, layer);
    ASSERT_NE (table, nullptr);
    EXPECT_TRUE (table->serves (key));
    EXPECT_FALSE (table->serves (VoiceTableKey::of (allLayers (0, 1), 48000.0, layer.get(), 44.0f)));
    layer.reset();
    EXPECT_FALSE (table->serves (key));
}
