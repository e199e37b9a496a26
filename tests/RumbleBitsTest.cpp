// The rumble renders the same bits as its per-sample loop did: a table of settings (delay off,
// short and long, echoes shorter than a chunk, tune on and off, ramping level and duck, rates),
// fed a fixed synthetic kick in changing block sizes with kicks at block edges, hashed. The
// hashes were taken from the per-sample loop; a change of any output bit, of the returned peak
// or of the idle judgement shows here.

#include "engine/CpuDispatch.h"
#include "engine/Rumble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tw::test
{
namespace
{

struct Case
{
    const char* name;
    double rate, bpm;
    int delay;                 // the delay choice
    bool tune;
    float drive, feedback;
    bool ramps;                // level and duck move half-way through
    std::uint64_t hash;
};

constexpr Case cases[] {
    { "delay off, tuned", 48000.0, 120.0, 0, true, 0.4f, 0.35f, false, 0x51ffbdc8f5182164ull },
    { "delay off, untuned, driven", 44100.0, 128.0, 0, false, 1.0f, 0.9f, false, 0x601ea48ca4eb05b9ull },
    { "1/16 echo, tuned", 48000.0, 128.0, 2, true, 0.4f, 0.35f, false, 0xf2c5d5f963bffcadull },
    { "1/4 echo, untuned, hot feedback", 44100.0, 97.0, 5, false, 0.8f, 0.95f, false, 0x6c0b524e2b8d7b28ull },
    { "echo shorter than a chunk", 48000.0, 20000.0, 1, true, 0.6f, 0.9f, false, 0x2342dc2025ee6a38ull },
    { "delay off, ramps", 48000.0, 120.0, 0, true, 0.4f, 0.35f, true, 0xfb0e56dbfe621fe2ull },
    { "1/8 echo, ramps", 96000.0, 140.0, 3, false, 0.5f, 0.7f, true, 0xd2e7358d598e4d3aull },
};

struct Hasher
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    void add (std::uint32_t v)
    {
        for (int b = 0; b < 4; ++b)
            h = (h ^ ((v >> (8 * b)) & 0xffu)) * 0x100000001b3ull;
    }
    void add (float f)
    {
        std::uint32_t v;
        std::memcpy (&v, &f, sizeof v);
        add (v);
    }
};

// A decaying 50 Hz sine per kick, kicks 0.3 s apart.
float kickAt (int i, int spacing, double rate)
{
    const int since = i % spacing;
    return (float) (0.9 * std::sin (2.0 * 3.14159265358979323846 * 50.0 * since / rate) * std::exp (-since / (0.08 * rate)));
}

std::uint64_t renderHash (const Case& c)
{
    Settings s;
    s.rmb_delay = c.delay;
    s.rmb_tune = c.tune;
    s.rmb_drive = c.drive;
    s.rmb_feedback = c.feedback;
    s.rmb_release = 90.0f;

    constexpr int maxBlock = 1024;
    Rumble rumble;
    rumble.prepare (c.rate, maxBlock);
    LevelRamps ramps;
    ramps.prepare (c.rate, maxBlock);

    const int total = (int) (1.5 * c.rate), spacing = (int) (0.3 * c.rate);
    const int sizes[] { 64, 512, 1, 333, 1024, 700, 37 };
    std::vector<float> kick (maxBlock);
    Hasher hash;
    for (int start = 0, round = 0; start < total; ++round)
    {
        const int n = std::min (sizes[round % 7], total - start);
        if (c.ramps && start >= total / 2)
        {
            s.rmb_level = 0.8f;
            s.rmb_duck = 0.4f;
        }
        ramps.update (s, n);
        std::vector<int> starts;
        for (int i = 0; i < n; ++i)
        {
            kick[(size_t) i] = kickAt (start + i, spacing, c.rate);
            if ((start + i) % spacing == 0)
                starts.push_back (i);
        }
        if ((start + n) % spacing == 0)
            starts.push_back (n);   // a kick on the block's end starts its duck on the next block
        const float peak = rumble.process (s, c.bpm, ramps, kick.data(), true, starts, n);
        hash.add (peak);
        for (int i = 0; i < n; ++i)
        {
            hash.add (rumble.left()[i]);
            hash.add (rumble.right()[i]);
        }
        hash.add ((std::uint32_t) rumble.isIdle (s));
        start += n;
    }
    return hash.h;
}

TEST (RumbleBits, RendersWhatThePerSampleLoopRendered)
{
    for (const bool baseline : { true, false })
    {
        isa::forceBaseline (baseline);
        for (const auto& c : cases)
            EXPECT_EQ (renderHash (c), c.hash) << c.name << (baseline ? ", baseline code" : "") << ": 0x" << std::hex
                                               << renderHash (c) << "ull";
    }
    isa::forceBaseline (false);
}

} // namespace
} // namespace tw::test
