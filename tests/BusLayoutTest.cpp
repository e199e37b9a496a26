// Every output layout a host may try: the main bus must be stereo, the second bus disabled or
// stereo, further buses are not looked at, and input buses never matter. Processing with each
// accepted layout overwrites every channel the host hands over, whatever it held before.

#include "plugin/PluginProcessor.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using juce::AudioChannelSet;
using tw::ThudwellProcessor;

// Channel sets are named, not held: gtest keeps parameter values until after JUCE's leak
// detector has counted, which would report every AudioChannelSet in them as leaked.
enum class Set { stereo, mono, off, surround51, quad };

AudioChannelSet channelSet (Set s)
{
    switch (s)
    {
        case Set::stereo:     return AudioChannelSet::stereo();
        case Set::mono:       return AudioChannelSet::mono();
        case Set::surround51: return AudioChannelSet::create5point1();
        case Set::quad:       return AudioChannelSet::quadraphonic();
        case Set::off:        break;
    }
    return AudioChannelSet::disabled();
}

juce::Array<AudioChannelSet> channelSets (const std::vector<Set>& sets)
{
    juce::Array<AudioChannelSet> result;
    for (auto s : sets)
        result.add (channelSet (s));
    return result;
}

struct LayoutCase
{
    const char* name;
    std::vector<Set> outputs;
    std::vector<Set> inputs;
    bool accepted;
};

// How GoogleTest, and ctest's list, show a case: by its name rather than its bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

std::vector<LayoutCase> layoutCases()
{
    const auto stereo = Set::stereo, mono = Set::mono, off = Set::off;
    return {
        { "MainStereo", { stereo }, {}, true },
        { "MainMono", { mono }, {}, false },
        { "MainDisabled", { off }, {}, false },
        { "MainSurround", { Set::surround51 }, {}, false },
        { "NoOutputs", {}, {}, false },
        { "RumbleDisabled", { stereo, off }, {}, true },
        { "RumbleStereo", { stereo, stereo }, {}, true },
        { "RumbleMono", { stereo, mono }, {}, false },
        { "RumbleQuad", { stereo, Set::quad }, {}, false },
        { "MainMonoRumbleStereo", { mono, stereo }, {}, false },
        { "ThirdBusStereo", { stereo, stereo, stereo }, {}, true },
        { "ThirdBusMono", { stereo, off, mono }, {}, true },
        { "ThirdBusWithMonoRumble", { stereo, mono, stereo }, {}, false },
        { "InputBusIgnored", { stereo, stereo }, { mono }, true },
        { "InputBusWithMonoMain", { mono }, { stereo }, false },
    };
}

class BusLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (BusLayouts, AcceptedAsTheRulesSay)
{
    const auto& c = GetParam();
    ThudwellProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses = channelSets (c.outputs);
    layout.inputBuses = channelSets (c.inputs);
    EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted);
}

template <typename Case>
std::string nameOf (const ::testing::TestParamInfo<Case>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P (HostLayouts, BusLayouts, ::testing::ValuesIn (layoutCases()), nameOf<LayoutCase>);

//==================================================================================================
// A refused layout leaves the processor on the layout it had.
TEST (BusLayoutApply, RefusedLayoutKeepsTheCurrentOne)
{
    ThudwellProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (1) = AudioChannelSet::mono();
    EXPECT_FALSE (processor.setBusesLayout (layout));
    EXPECT_EQ (processor.getBus (false, 1)->getCurrentLayout(), AudioChannelSet::disabled());
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    layout.outputBuses.getReference (0) = AudioChannelSet::mono();
    layout.outputBuses.getReference (1) = AudioChannelSet::stereo();
    EXPECT_FALSE (processor.setBusesLayout (layout));
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

struct ProcessCase
{
    const char* name;
    bool rumbleBus;
    int bufferChannels;   // what the host's buffer carries; may exceed the layout
    int rumbleOutput;     // 0 Main, 1 Separate
};

void PrintTo (const ProcessCase& c, std::ostream* os) { *os << c.name; }

class AcceptedLayoutProcessing : public ::testing::TestWithParam<ProcessCase> {};

// Fills every channel with what a careless host might leave there, then checks that after each
// block every channel is finite, the unused ones silent, and the rumble where the routing says.
TEST_P (AcceptedLayoutProcessing, EveryChannelIsWrittenCleanly)
{
    const auto& c = GetParam();
    ThudwellProcessor processor;
    if (c.rumbleBus)
    {
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (1) = AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }
    processor.apvts.getParameter ("seq_on")->setValueNotifyingHost (0.0f);
    auto* routing = processor.apvts.getParameter ("rmb_output");
    routing->setValueNotifyingHost (routing->convertTo0to1 ((float) c.rumbleOutput));
    tw::test::prepare (processor, 48000.0, 512);

    const bool rumbleActive = c.rumbleBus && c.bufferChannels >= 4;
    juce::AudioBuffer<float> buffer (c.bufferChannels, 512);
    juce::MidiBuffer midi;
    std::vector<float> peaks ((size_t) c.bufferChannels, 0.0f);
    for (int block = 0; block < 60; ++block)
    {
        for (int ch = 0; ch < c.bufferChannels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch),
                                               ch % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.75f, 512);
        midi.clear();
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 120), 100);
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < c.bufferChannels; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float x = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (x)) << "channel " << ch << " block " << block;
                peaks[(size_t) ch] = std::max (peaks[(size_t) ch], std::abs (x));
            }
    }

    for (int ch = 0; ch < std::min (2, c.bufferChannels); ++ch)
        EXPECT_GT (peaks[(size_t) ch], 0.1f) << "channel " << ch;
    for (int ch = 2; ch < c.bufferChannels; ++ch)
    {
        const bool carriesRumble = rumbleActive && ch < 4 && c.rumbleOutput == 1;
        if (carriesRumble)
            EXPECT_GT (peaks[(size_t) ch], 1.0e-4f) << "channel " << ch;
        else
            EXPECT_EQ (peaks[(size_t) ch], 0.0f) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (HostBuffers, AcceptedLayoutProcessing,
    ::testing::Values (ProcessCase { "MainOnly", false, 2, 1 },
                       ProcessCase { "MainOnlyWithSpareChannels", false, 4, 1 },
                       ProcessCase { "RumbleBusSeparate", true, 4, 1 },
                       ProcessCase { "RumbleBusMain", true, 4, 0 },
                       ProcessCase { "RumbleBusAndSpareChannels", true, 8, 1 },
                       ProcessCase { "MonoBufferFromAHost", false, 1, 0 }),
    nameOf<ProcessCase>);

} // namespace
