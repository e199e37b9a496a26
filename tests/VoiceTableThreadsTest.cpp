// The voice tables' worker thread and the audio thread meeting: tables handed over while the
// sound, the sample layer and the pitch change play bit for bit as the live voices, and the
// worker starts and stops with the processor, also while it renders a table. The suite's name
// ends in "Threads" for the ThreadSanitizer build.

#include "plugin/PluginProcessor.h"
#include "plugin/VoiceTableWorker.h"
#include "support/Parameters.h"
#include "support/ScriptedRender.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace tw;
using namespace tw::test;

namespace
{

constexpr int blockSize = 256;
constexpr int kickEvery = 5625;   // 16ths at 128 BPM

// A sound held for a number of blocks, with the sample layer published before it.
struct Scene
{
    Settings settings;
    std::shared_ptr<const SampleData> layer;
    int note;   // of every kick
};

// Renders one block with a kick on every 16th, appending the main output to out.
void renderKickBlock (KickEngine& engine, const Scene& scene, long long& position, std::vector<float>& out)
{
    std::vector<float> left (blockSize), right (blockSize);
    KickEngine::Trigger kick { (int) ((kickEvery - position % kickEvery) % kickEvery), 0.9f, scene.note };
    float* main[] { left.data(), right.data() };
    engine.process (scene.settings, 128.0, &kick, kick.offset < blockSize ? 1 : 0, main, nullptr, blockSize);
    out.insert (out.end(), left.begin(), left.end());
    out.insert (out.end(), right.begin(), right.end());
    position += blockSize;
}

// Renders kick blocks until the engine plays the scene's table (true), or for at most a minute.
bool renderUntilTheTablePlays (KickEngine& engine, const Scene& scene, long long& position, std::vector<float>& out)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! engine.voiceTableReady() && std::chrono::steady_clock::now() < deadline)
        renderKickBlock (engine, scene, position, out);
    return engine.voiceTableReady();
}

std::vector<Scene> changingScenes()
{
    const auto a = decayingLayer (44100.0, 20000, 0.06), b = decayingLayer (48000.0, 30000, 0.02);
    Settings metal;
    metal.click_type = 4;
    metal.body_wave = 3;
    Settings snap;
    snap.click_type = 5;
    snap.drive_sub = true;
    snap.smp_pitch = 7.0f;
    return { { Settings {}, a, -1 }, { metal, a, -1 }, { metal, b, 40 }, { snap, nullptr, 36 }, { Settings {}, b, -1 } };
}

} // namespace

// The worker serves the audio thread's requests while it renders; each scene lasts until its
// table has reached the voices and a little longer. The same blocks rendered live must match.
TEST (VoiceTableThreads, WorkerTablesPlayBitIdenticalToLive)
{
    const auto scenes = changingScenes();
    std::vector<int> sceneBlocks;
    std::vector<float> served, live;

    {
        KickEngine engine;
        engine.prepare (48000.0, 512);
        VoiceTableWorker worker (engine);
        worker.start();
        long long position = 0;
        for (const auto& scene : scenes)
        {
            engine.setSample (scene.layer);
            int blocks = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
            while (! anyVoiceFromTable (engine) && std::chrono::steady_clock::now() < deadline)
            {
                renderKickBlock (engine, scene, position, served);
                ++blocks;
            }
            EXPECT_TRUE (anyVoiceFromTable (engine)) << "scene " << sceneBlocks.size();
            for (int more = 0; more < 60; ++more, ++blocks)
                renderKickBlock (engine, scene, position, served);
            sceneBlocks.push_back (blocks);
        }
    }

    KickEngine engine;
    engine.prepare (48000.0, 512);
    long long position = 0;
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        engine.setSample (scenes[i].layer);
        for (int b = 0; b < sceneBlocks[i]; ++b)
            renderKickBlock (engine, scenes[i], position, live);
    }

    ASSERT_EQ (served.size(), live.size());
    size_t firstDifference = served.size();
    for (size_t i = 0; i < served.size() && firstDifference == served.size(); ++i)
        if (std::memcmp (&served[i], &live[i], sizeof (float)) != 0)
            firstDifference = i;
    EXPECT_EQ (firstDifference, served.size());
}

// Stopping never waits for a long table to finish, and an engine left with a request half
// served still renders; a stopped worker started again serves it.
TEST (VoiceTableThreads, WorkerStopsWhileATableRenders)
{
    Settings longest;
    longest.hold = 300.0f;
    longest.decay = 4000.0f;
    longest.sub_decay = 6000.0f;
    KickEngine engine;
    engine.prepare (96000.0, 512);
    std::vector<float> out;
    long long position = 0;

    for (int round = 0; round < 6; ++round)
    {
        longest.fine = (float) round;   // a new pitch each round: a new request
        renderKickBlock (engine, { longest, nullptr, -1 }, position, out);
        VoiceTableWorker worker (engine);
        worker.start();
        if (round % 2 == 1)
            std::this_thread::yield();
    }   // each worker stops as it goes, most of them mid-table

    VoiceTableWorker worker (engine);
    worker.start();
    EXPECT_TRUE (renderUntilTheTablePlays (engine, { longest, nullptr, -1 }, position, out));
}

// A worker stopped halfway through a table leaves the request standing: the same sound, still
// asked for, gets its table from the next worker.
TEST (VoiceTableThreads, ATableStoppedHalfwayIsRenderedByTheNextWorker)
{
    Settings sound;
    sound.decay = 2000.0f;
    KickEngine engine;
    engine.prepare (48000.0, blockSize);
    std::vector<float> out;
    long long position = 0;
    renderKickBlock (engine, { sound, nullptr, -1 }, position, out);   // asks for the table

    const std::atomic<bool> stopped { true };
    EXPECT_TRUE (engine.buildRequestedVoiceTable (&stopped));   // takes it, gives up partway
    VoiceTableWorker worker (engine);
    worker.start();
    EXPECT_TRUE (renderUntilTheTablePlays (engine, { sound, nullptr, -1 }, position, out));
}

// The processor starts its worker when prepared and stops it when released or destroyed, with
// a table being rendered or not; while prepared its voices reach the worker's tables.
TEST (VoiceTableThreads, ProcessorRunsItsWorkerWhilePrepared)
{
    for (int round = 0; round < 3; ++round)
    {
        ThudwellProcessor p;
        for (int preparation = 0; preparation < 2; ++preparation)
        {
            prepare (p, 48000.0, blockSize);
            juce::AudioBuffer<float> block (p.getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;
            bool reached = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
            for (int n = 0; ! reached && std::chrono::steady_clock::now() < deadline; ++n)
            {
                midi.clear();
                if (n % 16 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 0);
                p.processBlock (block, midi);
                reached = anyVoiceFromTable (p.engine);
            }
            EXPECT_TRUE (reached) << "round " << round << ", preparation " << preparation;
            setPlain (p, "decay", 900.0f + 100.0f * (float) round);   // a new table to render
            p.processBlock (block, midi);
            if (preparation == 0)
                p.releaseResources();
        }
    }   // destroyed prepared, its worker perhaps rendering
}
