// The output peak meter is exactly the largest output magnitude of each block, however the block
// is split between the clipper and the lanes that skip it.

#include "support/EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tw::test
{
namespace
{

TEST (OutputMeters, PeakIsTheBlocksLargestOutputSample)
{
    Settings clipped, unclipped, separateRumble;
    clipped.ceiling = -12.0f;   // well into the clipper's bend
    unclipped.clip = false;
    separateRumble.rmb_output = 1;
    for (const auto& s : { clipped, unclipped, separateRumble })
        for (const int blockSize : { 64, 61, 512 })
        {
            SCOPED_TRACE (blockSize);
            auto e = preparedEngine();
            std::vector<float> left (512), right (512), rumbleLeft (512), rumbleRight (512);
            bool clippedOnce = false;
            for (int start = 0; start < 48000; start += blockSize)
            {
                const KickEngine::Trigger kick { 0, 1.0f, -1 };
                float* main[] { left.data(), right.data() };
                float* rumble[] { rumbleLeft.data(), rumbleRight.data() };
                e->process (s, 128.0, start == 0 ? &kick : nullptr, start == 0 ? 1 : 0, main, rumble, blockSize);
                float peak = 0.0f;
                for (int i = 0; i < blockSize; ++i)
                    peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
                ASSERT_EQ (e->outputPeak.load(), peak) << start;
                clippedOnce |= e->clipReduction.load() > 0.0f;
            }
            EXPECT_TRUE (clippedOnce || &s != &clipped);
        }
}

} // namespace
} // namespace tw::test
