// The processor under what hosts and users throw at it: every sample rate and block size a host
// may choose, blocks larger than prepared, random notes and random automation of every parameter
// every 32 samples. The output must stay finite, free of subnormals (denormals are flushed as on
// the live path), bounded, never above the ceiling while the clipper is on, and the audio thread
// must not allocate for blocks within the prepared size.

#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileBytes.h"
#include "support/BuildSpeed.h"
#include "support/BufferChecks.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using tw::ThudwellProcessor;
using tw::test::allFinite;

// Sanitizer and debug builds run the same rates and blocks on less audio.
constexpr double secondsPerCase = tw::test::fullSpeedBuild ? 0.4 : 0.06;

constexpr int automationInterval = 32;

// Without the clipper the chain can exceed full scale (drive, EQ boosts, +12 dB output), but a
// healthy kick stays far below this; an unstable filter or feedback path does not.
constexpr float looseBound = 64.0f;

float plainOf (ThudwellProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// The largest magnitude the main output may reach with the clipper on. The ceiling and the output
// gain each glide to a new setting over 5 ms, so until both have held still that long the output
// may reach the largest ceiling times the largest gain met since they last did.
class ClipLimit
{
public:
    ClipLimit (ThudwellProcessor& p, double rate)
        : glideSamples ((int) std::ceil (rate * 0.005) + 1),
          ceiling (ceilingOf (p)), gain (gainOf (p)), maxCeiling (ceiling), maxGain (gain)
    {
    }

    // The limit for the block that starts at sample start, with the settings it renders with.
    float forBlock (ThudwellProcessor& p, int start)
    {
        const float c = ceilingOf (p), g = gainOf (p);
        if (c != ceiling || g != gain)
        {
            ceiling = c;
            gain = g;
            settledFrom = start + glideSamples;
        }
        maxCeiling = start >= settledFrom ? c : std::max (maxCeiling, c);
        maxGain = start >= settledFrom ? g : std::max (maxGain, g);
        return maxCeiling * maxGain;
    }

private:
    static float ceilingOf (ThudwellProcessor& p) { return std::pow (10.0f, plainOf (p, "ceiling") / 20.0f); }
    static float gainOf (ThudwellProcessor& p)
    {
        const float out = plainOf (p, "out_gain");
        return out <= -100.0f ? 0.0f : std::pow (10.0f, out / 20.0f);
    }

    const int glideSamples;
    float ceiling, gain, maxCeiling, maxGain;
    int settledFrom = 0;
};

struct Case
{
    double rate;
    int preparedBlock;
    int hostBlock;   // what the host then sends; larger than prepared for the oversize cases
};

std::string nameOf (const Case& c)
{
    return std::to_string ((int) c.rate) + "Hz_prepared" + std::to_string (c.preparedBlock) + "_blocks"
         + std::to_string (c.hostBlock);
}

std::string caseName (const ::testing::TestParamInfo<Case>& info) { return nameOf (info.param); }

// How GoogleTest, and ctest's list, show a case: by its name rather than its bytes.
void PrintTo (const Case& c, std::ostream* os) { *os << nameOf (c); }

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (int block : { 1, 7, 64, 512, 4096 })
            cases.push_back ({ rate, block, block });
        cases.push_back ({ rate, 256, 1500 });   // the host sends more than it prepared for
        cases.push_back ({ rate, 512, 8192 });
    }
    return cases;
}

class AbuseSweep : public ::testing::TestWithParam<Case>
{
protected:
    // Every parameter to a random value, as a host's automation lanes would; the switches that
    // decide whether anything sounds are biased on so the chain is exercised.
    void automate (ThudwellProcessor& p, juce::Random& rng)
    {
        for (auto* param : p.getParameters())
        {
            if (rng.nextInt (4) != 0)
                continue;
            param->setValueNotifyingHost (rng.nextFloat());
        }
        if (rng.nextInt (3) != 0)
            p.apvts.getParameter ("rmb_on")->setValueNotifyingHost (1.0f);
        if (rng.nextInt (8) == 0)
            p.apvts.getParameter ("clip")->setValueNotifyingHost (1.0f);
    }

    void addRandomMidi (juce::MidiBuffer& midi, juce::Random& rng, int n, double rate)
    {
        // About twenty events a second, some stacked on one sample: mostly notes, plus what
        // else a keyboard sends: note-offs, zero-velocity note-ons, controllers.
        const double perSample = 20.0 / rate;
        const int count = (int) (n * perSample) + (rng.nextDouble() < std::fmod (n * perSample, 1.0) ? 1 : 0);
        for (int i = 0; i < count; ++i)
        {
            const int at = rng.nextInt (n);
            const int note = rng.nextInt (128);
            switch (rng.nextInt (6))
            {
                case 0:  midi.addEvent (juce::MidiMessage::noteOff (1, note), at); break;
                case 1:  midi.addEvent (juce::MidiMessage::noteOn (1 + rng.nextInt (16), note, (juce::uint8) 0), at); break;
                case 2:  midi.addEvent (juce::MidiMessage::controllerEvent (1, rng.nextInt (128), rng.nextInt (128)), at); break;
                default: midi.addEvent (juce::MidiMessage::noteOn (1 + rng.nextInt (16), note, (juce::uint8) (1 + rng.nextInt (127))), at); break;
            }
        }
    }
};

TEST_P (AbuseSweep, OutputStaysCleanAndTheAudioThreadDoesNotAllocate)
{
    const auto c = GetParam();
    ThudwellProcessor processor;
    juce::Random rng ((juce::int64) c.rate * 7919 + c.preparedBlock * 31 + c.hostBlock);

    // Half the cases with the second output enabled, some with a sample layer.
    const bool rumbleBus = (c.preparedBlock + (int) c.rate) % 2 == 0;
    if (rumbleBus)
    {
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }
    if (c.hostBlock % 3 != 0)
    {
        const auto tone = tw::test::makeSine (1, 2000, 44100.0, 180.0, 0.8f);
        const auto file = tw::test::wavOf (tone, 44100.0);
        juce::String error;
        ASSERT_TRUE (processor.layerSampleFile (file, "tone", error)) << error;
    }

    tw::test::TestPlayHead head;
    head.playing = true;
    head.bpm = 60.0 + rng.nextInt (140);
    processor.setPlayHead (&head);
    tw::test::prepare (processor, c.rate, c.preparedBlock);

    const int channels = processor.getTotalNumOutputChannels();
    const int total = std::max (c.hostBlock * 4, (int) (c.rate * secondsPerCase));
    juce::AudioBuffer<float> buffer (channels, c.hostBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    ClipLimit clipLimit (processor, c.rate);
    float worstOverClip = 0.0f, peak = 0.0f;
    size_t allocations = 0, locks = 0;   // locks are never taken, even in oversized blocks
    int nextAutomation = 0;
    for (int start = 0; start < total; start += c.hostBlock)
    {
        // Automation due within this block takes effect from its start: the processor reads
        // parameters once per block.
        for (; nextAutomation < start + c.hostBlock; nextAutomation += automationInterval)
            automate (processor, rng);
        if (rng.nextInt (200) == 0)
            processor.previewOn = ! processor.previewOn.load();
        if (rng.nextInt (300) == 0)
            processor.auditionRequested = true;

        midi.clear();
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
        addRandomMidi (midi, rng, c.hostBlock, c.rate);
        const bool clipOn = plainOf (processor, "clip") > 0.5f;
        const float limit = clipLimit.forBlock (processor, start);

        // Whatever the host left in the buffer must not leak out.
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0e30f, c.hostBlock);

        {
            tw::test::ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);
            if (c.hostBlock <= c.preparedBlock)
                allocations += counter.allocations();
            locks += counter.locks();
        }
        head.advance (c.hostBlock, c.rate);
        EXPECT_TRUE (midi.isEmpty());

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = buffer.getReadPointer (ch);
            for (int i = 0; i < c.hostBlock; ++i)
            {
                ASSERT_TRUE (std::isfinite (x[i])) << "channel " << ch << " sample " << start + i;
                ASSERT_NE (std::fpclassify (x[i]), FP_SUBNORMAL) << "channel " << ch << " sample " << start + i;
                ASSERT_LE (std::abs (x[i]), looseBound) << "channel " << ch << " sample " << start + i;
                if (ch < 2)
                {
                    peak = std::max (peak, std::abs (x[i]));
                    if (clipOn)
                        worstOverClip = std::max (worstOverClip, std::abs (x[i]) - limit);
                }
            }
        }
    }

    EXPECT_LE (worstOverClip, 1.0e-6f) << "the main output went above the clipper's ceiling";
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_GT (peak, 0.0f) << "nothing sounded, so nothing was tested";
    processor.setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, AbuseSweep, ::testing::ValuesIn (allCases()), caseName);

//==================================================================================================
// A host may prepare, release and prepare again at will, with another rate while a sample
// layer and the rumble are ringing.

juce::AudioBuffer<float> renderKick (ThudwellProcessor& p, double rate, int block, int total)
{
    juce::AudioBuffer<float> out;
    tw::test::renderBlocks (p, out, 2, total, block, nullptr, [] (int start, juce::MidiBuffer& midi) {
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 120), 0);
    });
    (void) rate;
    return out;
}

TEST (ProcessorLifecycle, PrepareReleaseCyclesRenderTheSameKick)
{
    ThudwellProcessor processor;
    tw::test::prepare (processor, 48000.0, 512);
    const auto first = renderKick (processor, 48000.0, 512, 24000);

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        processor.releaseResources();
        processor.releaseResources();
        tw::test::prepare (processor, 48000.0, 512);
    }
    const auto again = renderKick (processor, 48000.0, 512, 24000);

    // prepare resets every sound state, so the same note gives the same kick.
    for (int i = 0; i < first.getNumSamples(); ++i)
        ASSERT_EQ (first.getSample (0, i), again.getSample (0, i)) << "sample " << i;
}

TEST (ProcessorLifecycle, NewRateWhileSampleAndRumbleRing)
{
    ThudwellProcessor processor;
    const auto tone = tw::test::makeSine (1, 48000, 48000.0, 120.0, 0.9f);
    const auto file = tw::test::wavOf (tone, 48000.0);
    juce::String error;
    ASSERT_TRUE (processor.layerSampleFile (file, "long tone", error)) << error;

    tw::test::prepare (processor, 44100.0, 256);
    auto ringing = renderKick (processor, 44100.0, 256, 22050);   // half a second: everything rings
    ASSERT_GT (ringing.getMagnitude (0, 11025, 11025), 0.01f);

    for (double rate : { 96000.0, 8000.0, 192000.0, 48000.0 })
    {
        // The host changes the rate mid-song, without releasing first.
        processor.setRateAndBufferSizeDetails (rate, 1024);
        processor.prepareToPlay (rate, 1024);
        EXPECT_EQ (processor.getLatencySamples(), juce::roundToInt (processor.engine.latencyInSamples()));

        juce::AudioBuffer<float> out;
        tw::test::renderBlocks (processor, out, 2, (int) (rate * 0.5), 1024, nullptr, [] (int start, juce::MidiBuffer& midi) {
            if (start == 2048)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 5);
        });
        EXPECT_TRUE (allFinite (out)) << rate;
        // Nothing rings on from before the new rate: the first blocks before the note are silent.
        EXPECT_EQ (out.getMagnitude (0, 0, 2048), 0.0f) << rate;
        EXPECT_GT (out.getMagnitude (0, 2048, out.getNumSamples() - 2048), 0.05f) << rate;
        EXPECT_LE (out.getMagnitude (0, 0, out.getNumSamples()), 1.0f) << rate;
    }
}

} // namespace

namespace
{

// At 8 kHz the high shelf's 5 kHz corner lies above the Nyquist frequency; computed there, its
// biquad was unstable and a boosted shelf turned the output into NaN within 30 ms.
TEST (LowSampleRate, BoostedHighShelfStaysStable)
{
    ThudwellProcessor processor;
    processor.apvts.getParameter ("seq_on")->setValueNotifyingHost (0.0f);
    processor.apvts.getParameter ("eq_high")->setValueNotifyingHost (1.0f);   // +12 dB
    tw::test::prepare (processor, 8000.0, 512);
    const auto out = renderKick (processor, 8000.0, 512, 16000);
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (out.getMagnitude (0, 0, 4000), 0.1f);
    EXPECT_LE (out.getMagnitude (0, 0, out.getNumSamples()), 1.0f);
}

} // namespace
