// The lane forms of the engine's maths against the scalar code they replace: bit for bit over
// every float where that is cheap, both as the baseline code and as the newer code the
// dispatcher runs.

#include "engine/CpuDispatch.h"
#include "engine/FastMath.h"
#include "engine/RumbleDuck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace tw::test
{
namespace
{

// Sanitizer and unoptimised builds check every 251st float instead of all of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! defined(__OPTIMIZE__)
constexpr std::uint32_t floatStride = 251;
#else
constexpr std::uint32_t floatStride = 1;
#endif

float fromBits (std::uint32_t b)
{
    float f;
    std::memcpy (&f, &b, sizeof f);
    return f;
}

std::uint32_t bitsOf (float f)
{
    std::uint32_t b;
    std::memcpy (&b, &f, sizeof b);
    return b;
}

// Runs check (first, count) over every stride-th float pattern from 0 to 2^32 - 1 in slices on
// several threads; check returns how many of its floats differ, and the first one found.
template <typename Check>
void overAllFloats (std::uint32_t stride, Check check, std::uint64_t& mismatches, std::uint32_t& firstMismatch)
{
    constexpr std::uint64_t slice = 1u << 20;
    const unsigned threads = std::clamp (std::thread::hardware_concurrency(), 1u, 8u);
    std::atomic<std::uint64_t> next { 0 }, bad { 0 };
    std::atomic<std::uint32_t> first { 0 };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back ([&]
        {
            for (std::uint64_t from; (from = next.fetch_add (slice)) < (1ull << 32);)
            {
                std::uint32_t firstHere = 0;
                if (const auto n = check ((std::uint32_t) from, (std::uint32_t) slice, stride, firstHere); n > 0)
                {
                    bad += n;
                    first = firstHere;
                }
            }
        });
    for (auto& t : pool)
        t.join();
    mismatches = bad;
    firstMismatch = first;
}

std::uint64_t checkTanh (std::uint32_t from, std::uint32_t count, std::uint32_t stride, std::uint32_t& firstBad)
{
    constexpr int chunk = 1024;
    alignas (16) float in[chunk], out[chunk];
    std::uint64_t bad = 0;
    for (std::uint32_t done = 0; done < count; done += chunk * stride)
    {
        for (int i = 0; i < chunk; ++i)
            in[i] = fromBits (from + done + (std::uint32_t) i * stride);
        isa::dispatch ([&] { fastmath::tanhBlock (in, out, chunk); });
        for (int i = 0; i < chunk; ++i)
            if (bitsOf (out[i]) != bitsOf (fastmath::tanh (in[i])) && bad++ == 0)
                firstBad = bitsOf (in[i]);
    }
    return bad;
}

TEST (FastMathLanes, TanhInLanesIsTheScalarTanhOnEveryFloat)
{
    // The code this CPU runs over every float; on a newer CPU the baseline code over every 61st.
    const bool newer = isa::detected() == isa::Level::x86_64_v3;
    for (const bool baseline : { false, true })
    {
        if (! baseline && ! newer)
            continue;
        isa::forceBaseline (baseline);
        std::uint64_t mismatches = 0;
        std::uint32_t first = 0;
        overAllFloats (baseline && newer ? std::max (floatStride, 61u) : floatStride, checkTanh, mismatches, first);
        EXPECT_EQ (mismatches, 0u) << (baseline ? "baseline" : "newer") << " code, first at bits 0x" << std::hex << first
                                   << " (" << fromBits (first) << ")";
    }
    isa::forceBaseline (false);
}

TEST (FastMathLanes, CosineInLanesStaysWithinItsBoundOfTheLibrarys)
{
    const int points = floatStride == 1 ? 1 << 24 : 1 << 16;
    double worst = 0.0;
    alignas (32) double x[4];
    for (int i = 0; i <= points; i += 4)
    {
        for (int k = 0; k < 4; ++k)
            x[k] = std::min (i + k, points) * (3.14159265358979323846 / points);
        const auto c = fastmath::cosUpToPi (lanes::load4 (x));
        for (int k = 0; k < 4; ++k)
            worst = std::max (worst, std::abs (c[k] - std::cos (x[k])));
    }
    // A wide margin: the bound only decides how rarely a duck gain takes the scalar path.
    EXPECT_LT (worst, fastmath::cosDifferenceBound / 8.0) << worst;
}

TEST (FastMathLanes, DuckGainsInLanesAreTheScalarGains)
{
    // Every sample of a hold and swell at 48 kHz and, finer, at 1/7 of a sample, for releases,
    // levels and depths from the extremes to the defaults; plus points where the gain computed
    // from the polynomial cosine rounds to another float (found by a search over 160 million
    // arguments: 445 such, all at full depth), which the lanes must hand to the scalar code.
    struct Case { double release, scale; float duck; double step; };
    std::vector<Case> cases;
    for (const double release : { 0.01, 0.22, 2.0 })
        for (const double scale : { 0.17 * 0.45, 0.17, 0.17 * 0.003 })
            for (const float duck : { 0.85f, 1.0f, 0.25f })
                cases.push_back ({ release, scale, duck, 1.0 / 48000.0 });
    cases.push_back ({ 0.22, 0.17 * 0.45, 0.85f, 1.0 / (7.0 * 48000.0) });

    long long lanesChecked = 0;
    for (const auto& c : cases)
    {
        alignas (32) double t[4];
        const int steps = (int) ((c.release + 0.05) / c.step) / 4 * 4;
        for (int i = 0; i < steps; i += 4)
        {
            for (int k = 0; k < 4; ++k)
                t[k] = (i + k) * c.step;
            const auto g = rumble::duckGains (lanes::Doubles4 {} + c.scale, lanes::Floats4 {} + c.duck, c.release, lanes::load4 (t));
            for (int k = 0; k < 4; ++k, ++lanesChecked)
                ASSERT_EQ (bitsOf (g[k]), bitsOf (rumble::duckGain (c.scale, c.duck, c.release, t[k])))
                    << "release " << c.release << ", scale " << c.scale << ", duck " << c.duck << ", t " << t[k];
        }
    }
    EXPECT_GT (lanesChecked, 1000000);

    // Full depth just after the hold: gains near 0, where the polynomial's last bit shows.
    alignas (32) const double nearZero[4] { 0.015000027499958749, 0.01500006249990625, 0.01500007749988375, 0.0150001 };
    const auto g = rumble::duckGains (lanes::Doubles4 {} + 0.17 * 0.45, lanes::Floats4 {} + 1.0f, 0.01, lanes::load4 (nearZero));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (bitsOf (g[k]), bitsOf (rumble::duckGain (0.17 * 0.45, 1.0f, 0.01, nearZero[k]))) << nearZero[k];
}

} // namespace
} // namespace tw::test
