// The lane forms of the engine's maths against the scalar code they replace: bit for bit over
// every float where that is cheap, both as the baseline code and as the newer code the
// dispatcher runs.

#include "engine/CpuDispatch.h"
#include "engine/FastMath.h"
#include "engine/RumbleDuck.h"
#include "support/BuildSpeed.h"
#include "support/EveryFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tw::test
{
namespace
{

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

// The lane tanh against the scalar one on the patterns first, first + stride, ... (count of
// them), 1024 to a call in sixteen lanes as the rumble's chunks and the output chain's clipper
// run it, or in four lanes.
template <bool FourLanes = false>
std::uint64_t tanhMismatches (std::uint32_t first, std::uint64_t count, std::uint32_t stride)
{
    constexpr int chunk = 1024;
    alignas (16) float in[chunk], out[chunk];
    std::uint64_t failed = 0;
    std::uint32_t bits = first;
    for (std::uint64_t done = 0; done < count; done += chunk)
    {
        const int n = (int) std::min<std::uint64_t> (chunk, count - done);
        for (int i = 0; i < chunk; ++i)
        {
            in[i] = i < n ? fromBits (bits) : 0.0f;
            bits += i < n ? stride : 0;
        }
        isa::dispatch ([&] {
            if constexpr (FourLanes)
                for (int i = 0; i < chunk; i += 4)
                    lanes::store4 (out + i, fastmath::tanh (lanes::load4 (in + i)));
            else
                fastmath::tanhBlock (in, out, chunk);
        });
        for (int i = 0; i < n; ++i)
            if (bitsOf (out[i]) != bitsOf (fastmath::tanh (in[i])) && failed++ < 3)
                ADD_FAILURE() << (isa::active() == isa::Level::baseline ? "baseline" : "newer") << " code: tanh ("
                              << in[i] << ") = " << out[i] << ", the scalar tanh " << fastmath::tanh (in[i]);
    }
    return failed;
}

TEST (FastMathLanes, TanhInLanesIsTheScalarTanhOnEveryFloat)
{
    // The code this CPU runs over every float; on a newer CPU the baseline code also over every
    // 61st of them; the four-lane form over every 31st.
    const bool newer = isa::detected() == isa::Level::x86_64_v3;
    EXPECT_EQ (forEveryFloat (tanhMismatches<>), 0u);
    EXPECT_EQ (forEveryFloat ([] (std::uint32_t first, std::uint64_t count, std::uint32_t stride)
                              { return tanhMismatches<true> (first, (count + 30) / 31, stride * 31); }),
               0u);
    if (newer)
    {
        isa::forceBaseline (true);
        EXPECT_EQ (forEveryFloat ([] (std::uint32_t first, std::uint64_t count, std::uint32_t stride)
                                  { return tanhMismatches<> (first, (count + 60) / 61, stride * 61); }),
                   0u);
        isa::forceBaseline (false);
    }
}

TEST (FastMathLanes, CosineInLanesStaysWithinItsBoundOfTheLibrarys)
{
    const int points = fullSpeedBuild ? 1 << 24 : 1 << 16;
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
