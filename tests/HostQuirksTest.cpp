// What real hosts hand the processor, as the host tests met it in Ardour.

#include "plugin/PluginProcessor.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

namespace
{

using tw::ThudwellProcessor;
using tw::test::TestPlayHead;

// Ardour describes its transport to LV2 plug-ins by bar and beat within the bar, which JUCE 7's
// LV2 wrapper does not turn into a PPQ position: the processor learns that the host plays but
// not where. Following such a transport from beat 0 in every block fired step 1 in every block,
// a kick every 1024 samples.
TEST (HostQuirks, PlayingWithoutPositionStartsNoSequencerKicks)
{
    ThudwellProcessor processor;           // sequencer on, four on the floor
    TestPlayHead head;
    head.playing = true;
    head.hasPpq = false;
    processor.setPlayHead (&head);
    tw::test::prepare (processor, 48000.0, 1024);

    juce::AudioBuffer<float> out;
    tw::test::renderBlocks (processor, out, 2, 48000, 1024, &head);
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
    EXPECT_TRUE (processor.hostPlaying.load());
    EXPECT_EQ (processor.currentStep.load(), -1);

    // The editor's own pattern player still plays over such a host, at the host's tempo.
    processor.previewOn = true;
    tw::test::renderBlocks (processor, out, 2, 48000, 1024, &head);
    EXPECT_TRUE (processor.previewOn.load());
    EXPECT_GT (out.getMagnitude (0, 0, 1024), 0.1f);
    processor.setPlayHead (nullptr);
}

} // namespace
