// What the engine computes stays what it computed before its speed work, within float rounding:
// every factory preset and the heavy cases, rendered as a hit, as a loop and live (44.1 kHz,
// 64-sample blocks), against excerpts of the same renders kept in
// tests/fixtures/engine-reference.bin (see tests/fixtures/README to rewrite it).

#include "render/OfflineRender.h"
#include "support/EngineRender.h"
#include "support/PresetSettings.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tw::test
{
namespace
{

struct Case
{
    juce::String name;
    Settings settings;
    bool withSample = false;
};

std::vector<Case> referenceCases()
{
    std::vector<Case> cases;
    for (const auto& p : factoryPresets())
        cases.push_back ({ p.name, settingsOf (p) });

    Settings heavy;   // Crush, Metal click, a sample layer, a 1/16 echo with high feedback
    heavy.drive_type = 5;
    heavy.drive_amt = 0.7f;
    heavy.click_type = 4;
    heavy.click_level = 0.6f;
    heavy.smp_level = 0.8f;
    heavy.rmb_feedback = 0.85f;
    cases.push_back ({ "heavy", heavy, true });

    Settings loud;   // every stage driven hard, Soft drive, clipper working
    loud.body_level = loud.sub_level = loud.click_level = 1.0f;
    loud.drive_sub = true;
    loud.drive_type = 0;
    loud.drive_amt = 1.0f;
    loud.drive_mix = 0.6f;
    loud.punch = 1.0f;
    loud.eq_low = loud.eq_high = 12.0f;
    loud.rmb_level = 1.0f;
    loud.rmb_feedback = 0.9f;
    loud.rmb_drive = 1.0f;
    loud.body_wave = 3;
    cases.push_back ({ "loud", loud, false });
    return cases;
}

std::shared_ptr<const SampleData> referenceSample()
{
    auto d = std::make_shared<SampleData>();
    d->sampleRate = 44100.0;
    d->buffer.setSize (1, 22050);
    for (int i = 0; i < 22050; ++i)
        d->buffer.setSample (0, i, (float) (std::sin (0.05 * i) * std::exp (-i / 8000.0)));
    return d;
}

// How far a render may move, relative to its peak: the size of a change in the last bit of the
// rumble's or the clipper's arithmetic. (The drive curves feed float low-cut filters at 25 Hz,
// which turn such a change into differences near -50 dB: there, nothing may change at all.)
constexpr double toleranceDb = -100.0;

Pattern referencePattern()
{
    Pattern p;
    for (int i = 0; i < 16; i += 4)
        p.steps[(size_t) i] = stepOn;
    p.steps[14] = stepRollX3;
    p.humanize = 0.3f;
    return p;
}

// One render as the fixture keeps it: its length, its peak and every stride-th sample of
// each channel.
struct Excerpt
{
    int length = 0;
    float peak = 0.0f;
    std::vector<float> samples;
};

Excerpt excerptOf (const float* left, const float* right, int length, int stride)
{
    Excerpt e;
    e.length = length;
    for (int i = 0; i < length; ++i)
        e.peak = std::max ({ e.peak, std::abs (left[i]), std::abs (right[i]) });
    for (int i = 0; i < length; i += stride)
    {
        e.samples.push_back (left[i]);
        e.samples.push_back (right[i]);
    }
    return e;
}

Excerpt excerptOf (const juce::AudioBuffer<float>& b, int stride)
{
    return excerptOf (b.getReadPointer (0), b.getReadPointer (1), b.getNumSamples(), stride);
}

// Kicks on every 16th at 128 BPM with changing notes and velocities, rumble on its own bus.
Excerpt liveExcerpt (const Case& c)
{
    const juce::ScopedNoDenormals noDenormals;   // as the processor renders
    KickEngine engine;
    engine.prepare (44100.0, 512);
    if (c.withSample)
        engine.setSample (referenceSample());
    std::vector<Hit> hits;
    for (int k = 0; k < 12; ++k)
        hits.push_back ({ (int) std::lround (k * 44100.0 * 60.0 / 128.0 / 4.0), 0.5f + 0.04f * (float) k, 30 + 2 * k });
    const auto out = render (engine, c.settings, hits, 66150, 64, 128.0, true);
    std::vector<float> left (out.left), right (out.right);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] += 0.5f * out.rumbleLeft[i];
        right[i] += 0.5f * out.rumbleRight[i];
    }
    return excerptOf (left.data(), right.data(), (int) left.size(), 127);
}

std::vector<Excerpt> renderAll()
{
    std::vector<Excerpt> all;
    for (const auto& c : referenceCases())
    {
        const auto sample = c.withSample ? referenceSample() : nullptr;
        all.push_back (excerptOf (render::renderHit (c.settings, sample), 97));
        all.push_back (excerptOf (render::renderLoop (c.settings, referencePattern(), sample, 128.0,
                                                      render::Part::KickAndRumble), 997));
        all.push_back (liveExcerpt (c));
    }
    return all;
}

juce::File referenceFile() { return testsFolder().getChildFile ("fixtures/engine-reference.bin"); }

void write (const std::vector<Excerpt>& all)
{
    juce::MemoryOutputStream out;
    for (const auto& e : all)
    {
        out.writeInt (e.length);
        out.writeFloat (e.peak);
        out.writeInt ((int) e.samples.size());
        for (float v : e.samples)
            out.writeFloat (v);
    }
    ASSERT_TRUE (referenceFile().replaceWithData (out.getData(), out.getDataSize()));
}

std::vector<Excerpt> read()
{
    juce::MemoryBlock bytes;
    referenceFile().loadFileAsData (bytes);
    juce::MemoryInputStream in (bytes, false);
    std::vector<Excerpt> all;
    while (! in.isExhausted())
    {
        Excerpt e;
        e.length = in.readInt();
        e.peak = in.readFloat();
        e.samples.resize ((size_t) std::max (0, in.readInt()));
        for (auto& v : e.samples)
            v = in.readFloat();
        all.push_back (std::move (e));
    }
    return all;
}

TEST (EngineReference, RendersMatchTheKeptRendersWithinRounding)
{
    const auto now = renderAll();
    if (std::getenv ("TW_WRITE_ENGINE_REFERENCE") != nullptr)
    {
        write (now);
        GTEST_SKIP() << "rewrote " << referenceFile().getFullPathName();
    }

    const auto kept = read();
    ASSERT_EQ (kept.size(), now.size()) << referenceFile().getFullPathName();
    const auto cases = referenceCases();
    const char* kinds[] { "hit", "loop", "live" };
    double worst = -400.0;
    juce::String worstCase;
    for (size_t i = 0; i < now.size(); ++i)
    {
        const auto what = cases[i / 3].name + " " + kinds[i % 3];
        // A rounding change can move the last sample above a hit's trim threshold by a sample
        // or two; loops and live renders have fixed lengths.
        EXPECT_NEAR (now[i].length, kept[i].length, i % 3 == 0 ? 2 : 0) << what;
        const auto common = std::min (now[i].samples.size(), kept[i].samples.size());
        float difference = 0.0f;
        for (size_t j = 0; j < common; ++j)
            difference = std::max (difference, std::abs (now[i].samples[j] - kept[i].samples[j]));
        const double db = 20.0 * std::log10 (std::max (difference, 1.0e-30f) / std::max (kept[i].peak, 1.0e-30f));
        EXPECT_LT (db, toleranceDb) << what;
        if (db > worst)
        {
            worst = db;
            worstCase = what;
        }
    }
    RecordProperty ("worstDifferenceDb", juce::String (worst, 1).toStdString());
    RecordProperty ("worstCase", worstCase.toStdString());
}

} // namespace
} // namespace tw::test
