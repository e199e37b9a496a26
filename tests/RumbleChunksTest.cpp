// The rumble renders the same bits however a render is cut into blocks: its filters run as a
// pipeline that fills and drains within every chunk (8 or 10 steps deep, up to 256 samples
// long). Blocks of 1 to 11 samples give chunks shorter than, as long as and just longer than that
// pipeline; blocks of 600, 300 and 513 give two or three chunks each, the last 88, 44 or 1
// samples long; all against blocks of 64.

#include "engine/CpuDispatch.h"
#include "engine/Rumble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tw::test
{
namespace
{

constexpr double rate = 48000.0;

// Both channels of the rumble over a kick every 0.1 s (a decaying 60 Hz sine), rendered in
// blocks of the given sizes in turn.
std::vector<float> renderInBlocks (const Settings& s, const std::vector<int>& sizes)
{
    constexpr int total = 6000, spacing = 4800, maxBlock = 600;
    Rumble rumble;
    rumble.prepare (rate, maxBlock);
    LevelRamps ramps;
    ramps.prepare (rate, maxBlock);
    std::vector<float> kick (maxBlock), out;
    for (int start = 0, round = 0; start < total; ++round)
    {
        const int n = std::min (sizes[(size_t) round % sizes.size()], total - start);
        ramps.update (s, n);
        std::vector<int> starts;
        for (int i = 0; i < n; ++i)
        {
            const int since = (start + i) % spacing;
            kick[(size_t) i] = (float) (0.9 * std::sin (2.0 * 3.14159265358979323846 * 60.0 * since / rate) * std::exp (-since / 2000.0));
            if (since == 0)
                starts.push_back (i);
        }
        rumble.process (s, 120.0, ramps, kick.data(), true, starts, n);
        for (int i = 0; i < n; ++i)
        {
            out.push_back (rumble.left()[i]);
            out.push_back (rumble.right()[i]);
        }
        start += n;
    }
    return out;
}

TEST (RumbleChunks, ShortBlocksRenderTheBitsOfLongOnes)
{
    for (const bool baseline : { true, false })
    {
        isa::forceBaseline (baseline);
        for (const bool tune : { true, false })
            for (const int delay : { 0, 1 })
            {
                Settings s;
                s.rmb_tune = tune;
                s.rmb_delay = delay;
                const auto whole = renderInBlocks (s, { 64 });
                for (const std::vector<int>& sizes : { std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
                                                       std::vector<int> { 600, 300, 513 } })
                {
                    const auto cut = renderInBlocks (s, sizes);
                    ASSERT_EQ (cut.size(), whole.size());
                    size_t differing = 0;
                    for (size_t i = 0; i < whole.size(); ++i)
                        differing += std::memcmp (&cut[i], &whole[i], sizeof (float)) != 0;
                    EXPECT_EQ (differing, 0u) << "tune " << tune << ", delay " << delay << ", blocks from " << sizes[0]
                                              << (baseline ? ", baseline code" : "");
                }
            }
    }
    isa::forceBaseline (false);
}

} // namespace
} // namespace tw::test
