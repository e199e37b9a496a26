// What real hosts hand the processor, as the host tests met it in Ardour.

#include "plugin/PluginProcessor.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

namespace
{

using tw::ThudwellProcessor;
using tw::test::TestPlayHead;

// Ardour describes its transport to LV2 plug-ins by bar and beat within the bar, which JUCE 7's
// LV2 wrapper does not turn into a PPQ position: the processor learns that the host plays, and
// at which sample, but not at which beat. Taking beat 0 in every block fired step 1 in every
// block; the pattern now counts its own position from the start of playback.
TEST (HostQuirks, PlayingWithoutPpqFollowsTheTransportFromItsStart)
{
    const double rate = 48000.0;
    const int block = 1024, blocks = 60;   // 1.28 s: five beats at 128 BPM

    auto render = [&] (bool hostGivesPpq, juce::int64 startSample)
    {
        ThudwellProcessor processor;          // sequencer on, four on the floor
        TestPlayHead head;
        head.playing = true;
        head.hasPpq = hostGivesPpq;
        head.ppq = (double) startSample / rate * head.bpm / 60.0;
        head.timeInSamples = startSample;
        processor.setPlayHead (&head);
        tw::test::prepare (processor, rate, block);
        juce::AudioBuffer<float> out;
        tw::test::renderBlocks (processor, out, 2, blocks * block, block, &head);
        processor.setPlayHead (nullptr);
        return out;
    };

    // From the start of the song and from the middle of a beat, the kicks land where a host
    // that gives the PPQ position would put them: the same audio, sample for sample.
    for (juce::int64 start : { juce::int64 (0), juce::int64 (30000) })
    {
        SCOPED_TRACE (start);
        const auto expected = render (true, start);
        const auto actual = render (false, start);
        ASSERT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.1f);
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (0, i), expected.getSample (0, i)) << "sample " << i;
    }
}

TEST (HostQuirks, ThePatternPlayerStillRunsOverAHostWithoutPosition)
{
    ThudwellProcessor processor;
    TestPlayHead head;
    head.playing = true;
    head.hasPpq = false;
    processor.setPlayHead (&head);
    tw::test::prepare (processor, 48000.0, 1024);
    processor.apvts.getParameter ("seq_on")->setValueNotifyingHost (0.0f);   // MIDI only
    processor.previewOn = true;

    juce::AudioBuffer<float> out;
    tw::test::renderBlocks (processor, out, 2, 2048, 1024, &head);
    EXPECT_TRUE (processor.previewOn.load());
    EXPECT_GT (out.getMagnitude (0, 0, 1024), 0.1f);
    processor.setPlayHead (nullptr);
}

} // namespace
