// The output chain's block passes take their steps for different samples side by side: the
// drive's oversampler goes up, through the curve and down in interleaved chunks, and the tone,
// DC blocker, punch and EQ run a few samples apart. Whatever a block leaves half done must be
// what the next block picks up: a kick rendered in blocks of every short length (shorter than
// the steps' distances, a chunk, a pipeline) and a few longer ones has the bits of the same kick
// rendered in one block, with the baseline code and with the newer code alike.

#include "engine/CpuDispatch.h"
#include "engine/LevelRamps.h"
#include "engine/OutputChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tw::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int total = 4096;

struct Case
{
    const char* name;
    int driveType;
    float driveAmount, mix, punch;
};

// Kick, sub and the undriven kick of a partial mix (the dry path) with the EQ and low cut away
// from flat; a punch that raises, one that softens, and none.
const Case cases[] {
    { "Tape, punch raising", 1, 0.25f, 1.0f, 0.6f },
    { "Soft, partial mix, punch softening", 0, 0.8f, 0.5f, -0.7f },
    { "Crush, no punch", 5, 0.7f, 1.0f, 0.0f },
};

// A falling sine that decays, with a click of noise at its start.
std::vector<float> kickSignal()
{
    std::vector<float> x ((size_t) total);
    std::uint32_t noise = 12345u;
    for (int i = 0; i < total; ++i)
    {
        const double t = i / rate;
        noise = noise * 1664525u + 1013904223u;
        const double click = i < 200 ? ((double) (noise >> 8) / 8388608.0 - 1.0) * 0.5 : 0.0;
        x[(size_t) i] = (float) ((std::sin (2.0 * M_PI * (50.0 * t + 40.0 * (1.0 - std::exp (-t * 30.0)))) + click)
                                 * std::exp (-t * 6.0));
    }
    return x;
}

// The kick through the chain in blocks of the given lengths, cycled until it is all through.
std::vector<float> rendered (const Settings& s, const std::vector<int>& lengths)
{
    OutputChain chain;
    LevelRamps ramps;
    chain.prepare (rate, total);
    ramps.prepare (rate, total);
    std::vector<float> kick = kickSignal(), sub ((size_t) total);
    for (int i = 0; i < total; ++i)
        sub[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 45.0 * i / rate);
    for (int start = 0, k = 0; start < total; ++k)
    {
        const int n = std::min (lengths[(size_t) k % lengths.size()], total - start);
        ramps.update (s, n);
        chain.process (s, ramps, kick.data() + start, sub.data() + start, n);
        start += n;
    }
    return kick;
}

TEST (OutputChainBlocks, AnyBlockLengthsRenderTheBitsOfOneBlock)
{
    std::vector<int> shortThenLong;
    for (int n = 1; n <= 40; ++n)
        shortThenLong.push_back (n);
    for (const int n : { 64, 100, 3, 129, 512 })
        shortThenLong.push_back (n);

    for (const bool baseline : { true, false })
    {
        isa::forceBaseline (baseline);
        SCOPED_TRACE (baseline ? "baseline code" : "newer code");
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            Settings s;
            s.drive_type = c.driveType;
            s.drive_amt = c.driveAmount;
            s.drive_mix = c.mix;
            s.punch = c.punch;
            s.low_cut = 40.0f;
            s.eq_low = 6.0f;
            s.eq_mid = -4.0f;
            s.eq_high = 3.0f;
            const auto whole = rendered (s, { total });
            const auto split = rendered (s, shortThenLong);
            for (size_t i = 0; i < whole.size(); ++i)
                if (std::memcmp (&whole[i], &split[i], sizeof (float)) != 0)
                {
                    ADD_FAILURE() << "sample " << i << ": " << split[i] << " in blocks, " << whole[i] << " in one";
                    break;
                }
        }
    }
    isa::forceBaseline (false);
}

} // namespace
} // namespace tw::test
