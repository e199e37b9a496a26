// The host's reset (JUCE's VST3 wrapper calls it when the host stops processing): whatever
// rings falls silent at once, the rumble's tail included, and nothing is allocated.

#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/BufferChecks.h"
#include "support/Parameters.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

TEST (ProcessorReset, AKickAndItsRumbleFallSilent)
{
    tw::ThudwellProcessor p;
    tw::test::setPlain (p, "rmb_level", 1.0f);
    tw::test::setPlain (p, "rmb_feedback", 0.9f);
    tw::test::prepare (p, 48000.0, 512);
    p.auditionRequested = true;

    juce::AudioBuffer<float> out;
    tw::test::renderBlocks (p, out, 2, 512 * 20, 512);   // 213 ms: the body fading, the rumble ringing
    ASSERT_GT (tw::test::channelPeak (out, 0, 512 * 19, 512), 1.0e-3f);

    {
        tw::test::ScopedAllocationCounter counter;
        p.reset();
        EXPECT_EQ (counter.allocations(), 0u);
        EXPECT_EQ (counter.locks(), 0u);
    }

    tw::test::renderBlocks (p, out, 2, 512, 512);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (tw::test::channelPeak (out, ch, 0, 512), 1.0e-6f) << ch;   // below -120 dBFS
}
