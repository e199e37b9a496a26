#include "plugin/PluginProcessor.h"
#include "probes/AudioPathProbe.h"
#include "support/AllocationCounter.h"
#include "support/BufferChecks.h"
#include "support/Parameters.h"
#include "support/SourceTree.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tw::test::setPlain;

namespace
{

using tw::KickEngine;
using tw::ThudwellProcessor;
using tw::test::TestPlayHead;
using tw::test::channelPeak;
using tw::test::identical;
using tw::test::onset;
using tw::test::prepare;
using tw::test::renderBlocks;

constexpr double rate48k = 48000.0;

void addNoteOn (juce::MidiBuffer& midi, int position, int note, juce::uint8 velocity)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), position);
}

struct Processor : public ::testing::Test
{
    ThudwellProcessor processor;
    TestPlayHead head;

    void SetUp() override
    {
        processor.setPlayHead (&head);
        prepare (processor, rate48k, 512);
    }
};

//==================================================================================================
TEST_F (Processor, PresentsItselfToTheHost)
{
    EXPECT_EQ (processor.getName(), "Talven Kick Rumble");
    EXPECT_EQ (processor.getParameters().size(), 75);
    EXPECT_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 1)->getName(), "Rumble");
    EXPECT_FALSE (processor.getBus (false, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (false, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST_F (Processor, AcceptsOnlyAStereoMainAndAnOptionalStereoRumble)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        juce::Array<Set> outputs;
        juce::Array<Set> inputs;
        bool accepted;
    };
    const Case cases[] = {
        { "stereo main only", { Set::stereo() }, {}, true },
        { "rumble disabled", { Set::stereo(), Set::disabled() }, {}, true },
        { "rumble stereo", { Set::stereo(), Set::stereo() }, {}, true },
        { "inputs are not inspected", { Set::stereo() }, { Set::mono() }, true },
        { "no output bus", {}, {}, false },
        { "mono main", { Set::mono() }, {}, false },
        { "main disabled", { Set::disabled(), Set::stereo() }, {}, false },
        { "surround main", { Set::create5point1() }, {}, false },
        { "mono rumble", { Set::stereo(), Set::mono() }, {}, false },
        { "quad rumble", { Set::stereo(), Set::quadraphonic() }, {}, false },
    };
    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses = c.outputs;
        layout.inputBuses = c.inputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST_F (Processor, ReportsTheOversamplerLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        prepare (processor, rate, 256);
        EXPECT_GT (processor.getLatencySamples(), 0);
        EXPECT_EQ (processor.getLatencySamples(), juce::roundToInt (processor.engine.latencyInSamples()));
    }
}

//==================================================================================================
TEST_F (Processor, StoppedHostWithoutPlayIsSilent)
{
    head.playing = false;
    juce::AudioBuffer<float> out;
    renderBlocks (processor, out, 2, 48000, 480, &head);
    EXPECT_EQ (processor.currentStep.load(), -1);
    EXPECT_EQ (channelPeak (out, 0), 0.0f);
    EXPECT_FALSE (processor.hostPlaying.load());
    EXPECT_EQ (processor.hostBpm.load(), 120.0);
}

TEST_F (Processor, PlayRunsThePatternFromBeatZeroAtTheHostTempo)
{
    head.playing = false;
    head.ppq = 37.3;   // where the host happens to be parked: PLAY ignores it
    head.bpm = 120.0;  // a 1/16 step is 6000 samples

    juce::AudioBuffer<float> first, second;
    processor.previewOn = true;
    renderBlocks (processor, first, 2, 24000, 480);
    EXPECT_TRUE (processor.previewOn.load());
    EXPECT_EQ (processor.currentStep.load(), 3);   // the last block starts at beat 0.98

    // Stopping and starting again begins at beat 0 once more.
    processor.previewOn = false;
    renderBlocks (processor, second, 2, 4800, 480);
    EXPECT_EQ (processor.currentStep.load(), -1);
    processor.previewOn = true;
    renderBlocks (processor, second, 2, 480, 480);
    EXPECT_EQ (processor.currentStep.load(), 0);
    renderBlocks (processor, second, 2, 23520, 480);
    EXPECT_EQ (processor.currentStep.load(), 3);

    // The sound starts at the block start (after the engine's latency).
    const int latency = processor.getLatencySamples();
    EXPECT_GE (onset (first), 0);
    EXPECT_LE (onset (first), latency + 2);
}

TEST_F (Processor, HostTransportTakesOverFromPlay)
{
    processor.previewOn = true;
    head.playing = true;
    head.ppq = 4.25;   // step 17 of the timeline: pattern step 1
    juce::AudioBuffer<float> out;
    renderBlocks (processor, out, 2, 480, 480, &head);
    EXPECT_FALSE (processor.previewOn.load());
    EXPECT_EQ (processor.currentStep.load(), 1);
    EXPECT_TRUE (processor.hostPlaying.load());
}

TEST_F (Processor, PlayKeepsRunningWhileTheHostPlaysWithTheSequencerOff)
{
    setPlain (processor, "seq_on", 0.0f);
    head.playing = true;
    head.ppq = 4.25;
    head.bpm = 60.0;   // 12000 samples per 1/16 step
    processor.previewOn = true;
    juce::AudioBuffer<float> out;
    renderBlocks (processor, out, 2, 12480, 480, &head);
    EXPECT_TRUE (processor.previewOn.load());
    EXPECT_EQ (processor.currentStep.load(), 1);   // the internal player's own position
}

TEST_F (Processor, WithoutPlayHeadRunsAt128Bpm)
{
    processor.setPlayHead (nullptr);
    processor.auditionRequested = true;
    juce::AudioBuffer<float> out;
    renderBlocks (processor, out, 2, 4800, 480);
    EXPECT_EQ (processor.hostBpm.load(), 128.0);
    EXPECT_FALSE (processor.hostPlaying.load());
    EXPECT_FALSE (processor.auditionRequested.load());
    EXPECT_GT (channelPeak (out, 0), 0.1f);

    // A position without tempo falls back the same way.
    processor.setPlayHead (&head);
    head.hasBpm = false;
    renderBlocks (processor, out, 2, 480, 480);
    EXPECT_EQ (processor.hostBpm.load(), 128.0);
}

//==================================================================================================
TEST_F (Processor, MidiNoteOnsStartKicksAtClampedOffsets)
{
    juce::AudioBuffer<float> silent;
    renderBlocks (processor, silent, 2, 2048, 512, nullptr, [] (int start, juce::MidiBuffer& midi) {
        if (start == 0)
        {
            addNoteOn (midi, 10, 36, 0);   // velocity 0 is a note-off
            midi.addEvent (juce::MidiMessage::noteOff (1, 36, (juce::uint8) 100), 20);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 30);
        }
    });
    EXPECT_EQ (channelPeak (silent, 0), 0.0f);

    const auto renderNoteAt = [] (int position) {
        ThudwellProcessor p;
        prepare (p, rate48k, 512);
        juce::AudioBuffer<float> out;
        renderBlocks (p, out, 2, 2048, 512, nullptr, [position] (int start, juce::MidiBuffer& midi) {
            if (start == 512)
                addNoteOn (midi, position, 36, 100);
        });
        return out;
    };

    const auto atStart = renderNoteAt (0);
    const auto atEnd = renderNoteAt (511);
    const int latency = processor.getLatencySamples();
    EXPECT_NEAR (onset (atStart), 512 + latency, 2);
    EXPECT_EQ (onset (atEnd) - onset (atStart), 511);

    EXPECT_TRUE (identical (renderNoteAt (-5), atStart, 2));
    EXPECT_TRUE (identical (renderNoteAt (512 + 10), atEnd, 2));
}

// With every source firing at offset 0, the processor's output must match the engine fed
// with sequencer, MIDI and audition in that order. With glide on, each kick slides from the
// pitch of the one before it, so the order is audible.
TEST_F (Processor, TriggersAtOneOffsetReachTheEngineInSourceOrder)
{
    setPlain (processor, "glide", 100.0f);
    head.playing = true;
    head.bpm = 128.0;
    head.ppq = 0.0;
    processor.auditionRequested = true;

    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    juce::MidiBuffer midi;
    addNoteOn (midi, 0, 48, 64);
    const auto settings = tw::settingsFromState (processor.apvts);
    processor.processBlock (out, midi);
    EXPECT_TRUE (midi.isEmpty());

    const auto renderEngine = [&settings] (std::vector<KickEngine::Trigger> triggers) {
        KickEngine engine;
        engine.prepare (rate48k, 512);
        juce::AudioBuffer<float> b (2, 512);
        b.clear();
        engine.process (settings, 128.0, triggers.data(), (int) triggers.size(), b.getArrayOfWritePointers(),
                        nullptr, 512);
        return b;
    };

    const KickEngine::Trigger sequencer { 0, 0.82f, -1 }, note { 0, 64.0f / 127.0f, 48 }, audition { 0, 0.9f, -1 };
    EXPECT_TRUE (identical (out, renderEngine ({ sequencer, note, audition }), 2));
    EXPECT_FALSE (identical (out, renderEngine ({ sequencer, audition, note }), 2));
    EXPECT_FALSE (identical (out, renderEngine ({ note, sequencer, audition }), 2));
}

//==================================================================================================
struct Routing : public ::testing::Test
{
    // Renders one kick and its tail with the rumble bus on or off and the given routing,
    // into a buffer of numChannels channels that the host filled with garbage.
    static juce::AudioBuffer<float> render (bool rumbleBus, float output, int numChannels)
    {
        ThudwellProcessor p;
        if (rumbleBus)
        {
            EXPECT_TRUE (p.getBus (false, 1)->enable (true));
        }
        prepare (p, rate48k, 512);
        setPlain (p, "rmb_output", output);

        juce::AudioBuffer<float> all (numChannels, 48000), block (numChannels, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start < all.getNumSamples(); start += 512)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, 512);
            midi.clear();
            if (start == 0)
                addNoteOn (midi, 0, 36, 127);
            p.processBlock (block, midi);
            for (int ch = 0; ch < numChannels; ++ch)
                all.copyFrom (ch, start, block, ch, 0, std::min (512, all.getNumSamples() - start));
        }
        return all;
    }
};

TEST_F (Routing, SeparateSendsTheRumbleToTheSecondBusOnlyWhenItIsActive)
{
    const auto mixed = render (false, 0.0f, 2);
    const auto separateWithoutBus = render (false, 1.0f, 4);
    const auto separate = render (true, 1.0f, 4);
    const auto mainWithBus = render (true, 0.0f, 4);

    // Without the bus the rumble stays in the main output, whatever the routing says, and the
    // extra channels are cleared.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < mixed.getNumSamples(); ++i)
            ASSERT_EQ (separateWithoutBus.getSample (ch, i), mixed.getSample (ch, i));
    EXPECT_EQ (channelPeak (separateWithoutBus, 2), 0.0f);
    EXPECT_EQ (channelPeak (separateWithoutBus, 3), 0.0f);

    // With the bus, "Separate" moves the rumble there: the main tail loses it.
    EXPECT_GT (channelPeak (separate, 2), 0.01f);
    EXPECT_GT (channelPeak (separate, 3), 0.01f);
    const int tail = 24000;
    EXPECT_LT (channelPeak (separate, 0, tail), 0.5f * channelPeak (mixed, 0, tail));

    // "Main" with the bus present leaves the bus silent and the main output as without it.
    EXPECT_EQ (channelPeak (mainWithBus, 2), 0.0f);
    EXPECT_EQ (channelPeak (mainWithBus, 3), 0.0f);
    EXPECT_EQ (channelPeak (mainWithBus, 0), channelPeak (mixed, 0));
}

TEST_F (Routing, ChannelsBeyondTheBusesAreCleared)
{
    const auto withoutBus = render (false, 1.0f, 6);
    const auto withBus = render (true, 1.0f, 6);
    for (int ch : { 2, 3, 4, 5 })
        EXPECT_EQ (channelPeak (withoutBus, ch), 0.0f) << ch;
    for (int ch : { 4, 5 })
        EXPECT_EQ (channelPeak (withBus, ch), 0.0f) << ch;
    EXPECT_GT (channelPeak (withBus, 2), 0.0f);
}

//==================================================================================================
TEST (ProcessorScope, OneValuePerTenMillisecondsCarriedAcrossBlocks)
{
    for (auto [rate, interval] : { std::pair { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 } })
    {
        SCOPED_TRACE (rate);
        ThudwellProcessor p;
        prepare (p, rate, 512);
        p.auditionRequested = true;

        // Blocks of 100 samples: the interval runs on across block boundaries.
        juce::AudioBuffer<float> out;
        renderBlocks (p, out, 2, interval * 5 - 1, 100);
        EXPECT_EQ (p.scopeWrite.load(), 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (p.scope[(size_t) k].load(), channelPeak (out, 0, k * interval, interval)) << k;
        EXPECT_EQ (p.scope[4].load(), 0.0f);

        renderBlocks (p, out, 2, 1, 1);
        EXPECT_EQ (p.scopeWrite.load(), 5);
    }
}

TEST (ProcessorScope, SilenceThenAKickThenSilenceAgain)
{
    // Blocks of 512 samples against a 480-sample interval: silent blocks (which the engine
    // skips), a kick starting inside one, its tail and the silence after it, each value the peak
    // of its own 10 ms whichever kind of block it falls in.
    ThudwellProcessor p;
    prepare (p, 48000.0, 512);
    setPlain (p, "rmb_on", 0.0f);   // so that the kick dies away well inside the ring
    const int values = 500, interval = 480;
    juce::AudioBuffer<float> out;
    renderBlocks (p, out, 2, values * interval, 512, nullptr, [] (int start, juce::MidiBuffer& midi)
    {
        if (start == 5 * 512)
            addNoteOn (midi, 300, 36, 100);
    });
    ASSERT_TRUE (p.engine.wroteSilence());   // the kick had died away before the end
    ASSERT_EQ (p.scopeWrite.load(), values);
    EXPECT_GT (p.scope[6].load(), 0.0f);
    for (int k = 0; k < values; ++k)
        ASSERT_EQ (p.scope[(size_t) k].load(), channelPeak (out, 0, k * interval, interval)) << k;
}

TEST (ProcessorScope, RingWrapsAfterSixHundredValues)
{
    ThudwellProcessor p;
    prepare (p, 48000.0, 4800);
    juce::AudioBuffer<float> out;
    renderBlocks (p, out, 2, 480 * 601, 4800);
    EXPECT_EQ (p.scopeWrite.load(), 1);
}

//==================================================================================================
TEST_F (Processor, BlocksWithinThePreparedSizeAllocateNothing)
{
    ThudwellProcessor p;
    ASSERT_TRUE (p.getBus (false, 1)->enable (true));
    TestPlayHead transport;
    transport.playing = true;
    p.setPlayHead (&transport);
    prepare (p, rate48k, 512);
    setPlain (p, "seq_human", 0.5f);
    setPlain (p, "step3", 5.0f);
    setPlain (p, "rmb_output", 1.0f);

    juce::AudioBuffer<float> block (4, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    // Only the processor's own work is watched, not the host-side set-up of each block.
    std::size_t allocations = 0, locks = 0;
    for (int b = 0; b < 400; ++b)
    {
        const int n = b % 3 == 0 ? 512 : 1 + (b * 37) % 511;
        block.setSize (4, n, false, false, true);
        midi.clear();
        if (b % 5 == 0)
            addNoteOn (midi, n / 2, 30 + b % 20, 90);
        if (b % 7 == 0)
            p.auditionRequested = true;
        if (b == 200)
        {
            transport.playing = false;
            p.previewOn = true;
        }
        {
            tw::test::ScopedAllocationCounter counter;
            p.processBlock (block, midi);
            allocations += counter.allocations();
            locks += counter.locks();
        }
        transport.advance (n, rate48k);
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}


// A controller burst, a drum-roll generator or a host's note repeat can put hundreds of notes
// into one block: the block still allocates nothing.
TEST_F (Processor, DenseMidiBlocksAllocateNothing)
{
    for (int notes : { 300, 1000 })
    {
        SCOPED_TRACE (notes);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int k = 0; k < notes; ++k)
            addNoteOn (midi, k * 512 / notes, 30 + k % 40, 100);

        tw::test::ScopedAllocationCounter counter;
        processor.processBlock (block, midi);
        EXPECT_EQ (counter.allocations(), 0u);
        EXPECT_EQ (counter.locks(), 0u);
        EXPECT_TRUE (tw::test::allFinite (block));
    }
}

// Whatever a host reports as its clock, a block allocates nothing, the sequencer plays no more
// than a host's fastest real tempo could make it play, and the output stays finite.
TEST_F (Processor, HostileHostClocksAreIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double bpm, ppq;
        bool sequencerPlays;   // at the last good tempo, or not at all until a good position comes
    };
    const Case cases[] = {
        { "tempo NaN", nan, 0.0, true },
        { "tempo infinite", inf, 0.0, true },
        { "tempo minus infinity", -inf, 0.0, true },
        { "tempo negative", -120.0, 0.0, true },
        { "tempo zero", 0.0, 0.0, true },
        { "tempo 1e7 BPM", 1.0e7, 0.0, true },
        { "position NaN", 120.0, nan, false },
        { "position infinite", 120.0, inf, false },
        { "position minus infinity", 120.0, -inf, false },
        { "position 1e300", 120.0, 1.0e300, false },
        { "position -1e300", 120.0, -1.0e300, false },
        { "both NaN", nan, nan, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ThudwellProcessor p;
        TestPlayHead host;
        p.setPlayHead (&host);
        prepare (p, rate48k, 512);
        for (int i = 1; i <= 16; ++i)
            setPlain (p, "step" + juce::String (i), 5.0f);   // Roll x3 everywhere: the densest pattern
        setPlain (p, "seq_rate", 3.0f);

        // A good block first: the tempo the host meant.
        host.playing = true;
        host.bpm = 120.0;
        host.ppq = 0.0;
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);

        host.bpm = c.bpm;
        host.ppq = c.ppq;
        std::size_t allocations = 0;
        float peak = 0.0f;
        for (int b = 0; b < 4; ++b)
        {
            {
                tw::test::ScopedAllocationCounter counter;
                p.processBlock (block, midi);
                allocations += counter.allocations();
            }
            ASSERT_TRUE (tw::test::allFinite (block));
            peak = std::max (peak, channelPeak (block, 0));
            EXPECT_TRUE (std::isfinite (p.hostBpm.load()));
            EXPECT_GE (p.hostBpm.load(), 1.0);
            EXPECT_LE (p.hostBpm.load(), 999.0);
            if (! c.sequencerPlays)
            {
                EXPECT_EQ (p.currentStep.load(), -1);
            }
        }
        EXPECT_EQ (allocations, 0u);
        if (c.sequencerPlays)
        {
            EXPECT_EQ (p.hostBpm.load(), 120.0);   // the last good tempo
            EXPECT_GE (p.currentStep.load(), 0);
        }

        // A good clock again: the pattern plays where the host says.
        host.bpm = 120.0;
        host.ppq = 4.25;   // step 25 of the timeline at 1/16T: pattern step 9
        p.processBlock (block, midi);
        EXPECT_EQ (p.currentStep.load(), 9);
        EXPECT_EQ (p.hostBpm.load(), 120.0);
    }
}


// The audio path's fuzz probe over its seed corpus and over random host sessions: finite
// output within the ceiling times the output gain, and no allocation or lock in any block.
TEST (ProcessorAudioPath, HostSessionsKeepTheOutputFiniteBoundedAndRealTime)
{
    std::vector<juce::MemoryBlock> sessions;
    for (const auto& f : tw::test::testsFolder().getSiblingFile ("fuzz/corpus/audio_path")
                             .findChildFiles (juce::File::findFiles, false))
    {
        sessions.emplace_back();
        f.loadFileAsData (sessions.back());
    }
    ASSERT_FALSE (sessions.empty());

    juce::Random random (20261220);
    for (int k = 0; k < 24; ++k)
    {
        juce::MemoryBlock bytes ((size_t) (16 + random.nextInt (400)));
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        sessions.push_back (bytes);
    }

    for (const auto& s : sessions)
    {
        const auto problem = tw::fuzz::probeAudioPath ((const std::uint8_t*) s.getData(), s.getSize());
        EXPECT_TRUE (problem.isEmpty()) << problem << "\nsession: " << juce::String::toHexString (s.getData(), (int) s.getSize());
    }
}

} // namespace
