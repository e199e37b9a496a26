// The engine on the audio thread: no allocation, finite bounded output for any settings, and
// sample layers swapped while it renders.

#include "plugin/ParamCatalogue.h"
#include "support/AllocationCounter.h"
#include "support/EngineRender.h"
#include "support/PresetSettings.h"
#include "support/ScriptedRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace tw;
using namespace tw::test;

namespace
{

std::shared_ptr<const SampleData> noiseSample (double sampleRate, int frames, unsigned seed)
{
    auto d = std::make_shared<SampleData>();
    d->sampleRate = sampleRate;
    d->buffer.setSize (1, frames);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (int i = 0; i < frames; ++i)
        d->buffer.setSample (0, i, u (rng));
    return d;
}

// Every sound parameter at a random point of its range: a third of the time its minimum, a
// third its maximum.
Settings randomSettings (std::mt19937& rng)
{
    Settings s;
    Settings::visit (s, [&] (const char* id, auto& field)
    {
        const auto* def = findParamDef (id);
        ASSERT_NE (def, nullptr) << id;
        const int pick = std::uniform_int_distribution<int> (0, 2) (rng);
        float v = pick == 0 ? def->minValue : pick == 1 ? def->maxValue
                            : std::uniform_real_distribution<float> (def->minValue, def->maxValue) (rng);
        setFromPlain (field, v);
    });
    return s;
}

// Both outputs of one block of up to n samples, allocated before any counted stretch.
struct BlockBuffers
{
    explicit BlockBuffers (int n)
        : samples (4 * (size_t) n, 0.0f),
          main { samples.data(), samples.data() + n },
          rumble { samples.data() + 2 * n, samples.data() + 3 * n }
    {
    }

    std::vector<float> samples;
    float* main[2];
    float* rumble[2];
};

} // namespace

TEST (EngineRealtime, ProcessAllocatesNothing)
{
    KickEngine engine;
    engine.prepare (48000.0, 512);
    engine.setSample (noiseSample (44100.0, 30000, 1));

    BlockBuffers buffers (2048);
    auto& main = buffers.main;
    auto& rumble = buffers.rumble;
    // Four kicks in one block: every slot is stolen; notes change, so glides happen.
    const KickEngine::Trigger triggers[] { { 0, 1.0f, 36 }, { 40, 0.8f, 43 }, { 90, 0.6f, -1 }, { 200, 1.0f, 48 },
                                           { 900, 0.9f, 30 }, { 1900, 1.0f, 40 } };

    ScopedAllocationCounter counter;
    for (int drive = 0; drive <= 6; ++drive)
    {
        for (int click = 0; click <= 5; ++click)
        {
            Settings s;
            s.drive_type = drive;
            s.drive_amt = 0.8f;
            s.click_type = click;
            s.smp_level = 1.0f;
            s.glide = 60.0f;
            s.rmb_delay = 2 + (click % 4);
            s.rmb_feedback = 0.9f;
            s.rmb_output = drive % 2;
            s.punch = click % 2 == 0 ? 0.8f : -0.5f;
            s.eq_mid_freq = 200.0f + 100.0f * (float) click;   // new coefficients
            engine.process (s, 128.0, triggers, 4, main, rumble, 512);
            engine.process (s, 128.0, nullptr, 0, main, rumble, 512);
            engine.process (s, 128.0, triggers, 1, main, nullptr, 1);
            engine.process (s, 128.0, triggers, 6, main, rumble, 2048);   // oversized: chunked
        }
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
}

TEST (EngineRealtime, RandomExtremeSettingsGiveFiniteBoundedOutput)
{
    std::mt19937 rng (20240611);
    const auto layer = noiseSample (22050.0, 22050, 7);
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int round = 0; round < 12; ++round)
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, round " << round);
            const auto s = randomSettings (rng);
            KickEngine engine;
            engine.prepare (sampleRate, 512);
            if (round % 2 == 0)
                engine.setSample (layer);

            std::vector<Hit> hits;
            const int length = (int) (0.6 * sampleRate);
            for (int k = 0; k < 8; ++k)
                hits.push_back ({ std::uniform_int_distribution<int> (0, length - 1) (rng),
                                  std::uniform_real_distribution<float> (0.0f, 1.0f) (rng),
                                  std::uniform_int_distribution<int> (-1, 127) (rng) });
            std::sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.at < b.at; });
            const double bpm = std::uniform_real_distribution<double> (-10.0, 300.0) (rng);
            const int block = std::uniform_int_distribution<int> (1, 1500) (rng);   // also oversized

            const auto out = render (engine, s, hits, length, block, bpm);
            for (const auto* channel : { &out.left, &out.right, &out.rumbleLeft, &out.rumbleRight })
            {
                ASSERT_TRUE (allFinite (*channel));
                EXPECT_LT (peakOf (*channel), 50.0f);
            }
            const float outGain = std::pow (10.0f, s.out_gain / 20.0f);
            if (s.clip)
            {
                EXPECT_LE (peakOf (out.left), std::pow (10.0f, s.ceiling / 20.0f) * outGain * 1.000001f);
            }
            EXPECT_TRUE (std::isfinite (engine.outputPeak.load()));
            EXPECT_TRUE (std::isfinite (engine.clipReduction.load()));
            EXPECT_TRUE (std::isfinite (engine.rumblePeak.load()));
        }
    }
}

TEST (EngineRealtime, SampleLayerCanBeSwappedWhileRendering)
{
    KickEngine engine;
    engine.prepare (48000.0, 256);
    // The caller keeps replaced layers alive, as the processor does while a render may read them.
    std::vector<std::shared_ptr<const SampleData>> layers;
    for (unsigned i = 0; i < 8; ++i)
        layers.push_back (noiseSample (8000.0 + 4000.0 * i, 1000 + 3000 * (int) i, i));

    std::atomic<bool> done { false };
    std::thread loader ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            engine.setSample (i % 9 == 8 ? nullptr : layers[(size_t) (i % 8)]);
            (void) engine.getSample();
            std::this_thread::yield();
        }
    });

    Settings s;
    s.smp_level = 1.0f;
    BlockBuffers buffers (256);
    auto& main = buffers.main;
    auto& rumble = buffers.rumble;
    const KickEngine::Trigger kick { 10, 1.0f, -1 };
    bool finite = true;
    for (int block = 0; block < 600; ++block)
    {
        engine.process (s, 128.0, block % 8 == 0 ? &kick : nullptr, block % 8 == 0 ? 1 : 0, main, rumble, 256);
        finite = finite && std::all_of (buffers.samples.begin(), buffers.samples.end(), [] (float v) { return std::isfinite (v); });
    }
    done = true;
    loader.join();
    EXPECT_TRUE (finite);
}

// Voices playing from their tables, asking for new ones at every change and leaving them while
// levels ramp: the audio thread allocates and locks nothing for any of it. The tables are built
// between the blocks, outside the counted stretch, as a worker would build them.
TEST (EngineRealtime, VoiceTablesAllocateNothingOnTheRenderingThread)
{
    KickEngine engine;
    engine.prepare (48000.0, 512);
    engine.setSample (noiseSample (44100.0, 30000, 3));

    BlockBuffers buffers (512);
    auto& main = buffers.main;
    auto& rumble = buffers.rumble;
    const KickEngine::Trigger triggers[] { { 0, 1.0f, -1 }, { 100, 0.7f, -1 }, { 200, 0.9f, 43 }, { 300, 1.0f, -1 } };

    int tableBlocks = 0;
    for (int click = 0; click <= 5; ++click)
    {
        Settings s;
        s.click_type = click;
        s.body_wave = click % 5;
        engine.process (s, 128.0, nullptr, 0, main, rumble, 512);   // asks for the table
        engine.buildRequestedVoiceTable();

        ScopedAllocationCounter counter;
        for (int b = 0; b < 40; ++b)
        {
            if (b == 20)
                s.body_level = 0.5f;   // ramps, then asks for another table
            engine.process (s, 128.0, triggers, b % 10 == 0 ? 4 : 0, main, rumble, 512);
            tableBlocks += anyVoiceFromTable (engine) ? 1 : 0;
        }
        EXPECT_EQ (counter.allocations(), 0u) << "click " << click;
        EXPECT_EQ (counter.locks(), 0u) << "click " << click;
    }
    EXPECT_GT (tableBlocks, 0);
}
