// The engine's loops compiled for x86-64-v3 render exactly what the baseline code renders: every
// factory preset and a few hard cases, kicks on 16ths with moving notes and velocities, a tempo
// change, ramping levels and a partial drive mix, both buses, 64-sample blocks.

#include "engine/CpuDispatch.h"
#include "support/PresetSettings.h"
#include "support/ScriptedRender.h"

#include <gtest/gtest.h>


namespace tw::test
{
namespace
{

// The "drive type" prefix of the synthetic names matters: the test matches on it to play a sample
// through them too.
std::vector<std::pair<juce::String, Settings>> dispatchCases()
{
    std::vector<std::pair<juce::String, Settings>> cases;
    for (const auto& p : factoryPresets())
        cases.push_back ({ p.name, settingsOf (p) });

    // Moduli spread the other choices over the seven types. Type 6, for example, gets click 0,
    // wave 1, rumble delay 2 and tuning on.
    for (int type = 0; type < 7; ++type)
    {
        Settings s;
        s.drive_type = type;
        s.drive_amt = 0.8f;
        s.drive_mix = 0.7f;
        s.click_type = type % 6;
        s.body_wave = type % 5;
        s.punch = 0.8f;
        s.rmb_delay = 1 + type % 5;
        s.rmb_feedback = 0.8f;
        s.rmb_tune = type % 2 == 0;
        cases.push_back ({ "drive type " + juce::String (type), s });
    }
    return cases;
}

// Both levels start from a newly built engine, so no filter, ramp or voice state carries over and
// a difference can come only from the code level.
Rendered renderAt (isa::Level level, const Settings& s, const std::shared_ptr<const SampleData>& sample)
{
    isa::forceBaseline (level == isa::Level::baseline);
    const juce::ScopedNoDenormals noDenormals;
    KickEngine engine;
    engine.prepare (44100.0, 512);
    engine.setSample (sample);
    std::vector<Hit> hits;
    // At 128 BPM a 16th is 5167.97 samples, so rounding puts k = 1 at 5168 and k = 6 at 31008.
    // Velocities run from 0.4 to 0.94, notes from 30 to 57.
    for (int k = 0; k < 10; ++k)
        hits.push_back ({ (int) std::lround (k * 44100.0 * 60.0 / 128.0 / 4.0), 0.4f + 0.06f * (float) k, 30 + 3 * k });

    // Half-way through, the levels and the drive mix move, so their ramps run.
    const int total = 52000, half = 26016;
    auto first = render (engine, s, hits, half, 64, 128.0, true);
    Settings moved = s;
    moved.body_level *= 0.5f;
    moved.rmb_level *= 0.7f;
    moved.drive_mix = 0.3f;
    moved.out_gain -= 3.0f;
    // The second call counts from zero again, so later hits are shifted back by half: the one at
    // 31008 becomes 4992.
    std::vector<Hit> later;
    for (const auto& h : hits)
        if (h.at >= half)
            later.push_back ({ h.at - half, h.velocity, h.note });
    const auto second = render (engine, moved, later, total - half, 64, 131.0, true);
    using Channel = std::vector<float> Rendered::*;
    for (const Channel part : { &Rendered::left, &Rendered::right, &Rendered::rumbleLeft, &Rendered::rumbleRight })
        (first.*part).insert ((first.*part).end(), (second.*part).begin(), (second.*part).end());
    // Lifts the override, which would otherwise outlast this call; the test's last check relies on
    // it.
    isa::forceBaseline (false);
    return first;
}

TEST (CpuDispatch, NewerCodeRendersTheBaselineBits)
{
    if (isa::detected() != isa::Level::x86_64_v3)
        GTEST_SKIP() << "this CPU runs the baseline code only";

    const auto sample = decayingLayer (48000.0, 9000, 0.07);
    for (const auto& [name, settings] : dispatchCases())
    {
        for (const bool withSample : { false, true })
        {
            // Presets with their sample level at zero are rendered without a sample only. The
            // drive cases go on, and the level is raised to at least 0.6 below so that the sample
            // is heard.
            if (withSample && settings.smp_level <= 0.0f && ! name.startsWith ("drive type"))
                continue;
            Settings s = settings;
            if (withSample)
                s.smp_level = std::max (s.smp_level, 0.6f);
            const auto base = renderAt (isa::Level::baseline, s, withSample ? sample : nullptr);
            const auto newer = renderAt (isa::Level::x86_64_v3, s, withSample ? sample : nullptr);
            const auto what = name + (withSample ? " with sample" : "");
            EXPECT_EQ (firstDifference (base, newer), -1) << what;
        }
    }
    EXPECT_EQ (isa::active(), isa::Level::x86_64_v3);
}

} // namespace
} // namespace tw::test
