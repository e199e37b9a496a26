// The lane forms of the C library's expf, exp2f and sinf against the library itself, bit for bit
// on the floats the voice gives them (all of 2^32 takes half a minute: the dense range below
// holds every path), as the code this CPU runs and as the baseline code; tanhf and roundf (quick
// enough) on every float. They follow whichever
// build of the routines the library runs here: run this binary with
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA to check the library's plain build on a CPU that
// would run its fused one.

#include "engine/CpuDispatch.h"
#include "engine/LibmLanes.h"
#include "support/EveryFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tw::test
{
namespace
{

const char* nameOf (libm::Variant v)
{
    switch (v)
    {
        case libm::Variant::plain: return "plain";
        case libm::Variant::fused: return "fused";
        default:                   return "library";
    }
}

struct Routine
{
    const char* name;
    void (*lanes) (const float*, float*, int) noexcept;
    float (*library) (float);
    bool nanBits = false;   // a NaN's bits must match too, not only its being one
};

const Routine routines[] {
    { "expf", libm::exp, [] (float x) { return std::exp (x); } },
    { "exp2f", libm::exp2, [] (float x) { return std::exp2 (x); } },
    { "sinf", libm::sin, [] (float x) { return std::sin (x); } },
};

// The lanes against the library on the patterns first, first + stride, ... (count of them), in
// blocks of an odd length, so every call also ends with a part group of lanes.
std::uint64_t mismatches (const Routine& r, std::uint32_t first, std::uint64_t count, std::uint32_t stride)
{
    constexpr int block = 1023;
    float in[block], out[block];
    std::uint64_t failed = 0;
    std::uint32_t bits = first;
    for (std::uint64_t done = 0; done < count; done += block)
    {
        const int n = (int) std::min<std::uint64_t> (block, count - done);
        for (int i = 0; i < n; ++i, bits += stride)
            in[i] = std::bit_cast<float> (bits);
        r.lanes (in, out, n);
        for (int i = 0; i < n; ++i)
        {
            const float expected = r.library (in[i]);
            const bool same = std::bit_cast<std::uint32_t> (out[i]) == std::bit_cast<std::uint32_t> (expected)
                              || (! r.nanBits && std::isnan (out[i]) && std::isnan (expected));
            if (! same && failed++ < 3)
                ADD_FAILURE() << nameOf (libm::running()) << " lanes, "
                              << (isa::active() == isa::Level::baseline ? "baseline" : "newer") << " code: " << r.name
                              << " (" << in[i] << ") = " << out[i] << ", the library's " << expected;
        }
    }
    return failed;
}

TEST (LibmLanes, FollowTheBuildTheLibraryRuns)
{
    std::printf ("libm runs its %s build\n", nameOf (libm::detected()));
#if defined(__GLIBC__) && defined(__x86_64__)
    // Not finding either build would leave the voice on the library's calls: the same sound,
    // slower. It means the library's routines changed.
    EXPECT_NE (libm::detected(), libm::Variant::library);
#endif
}

// Every float of the sizes from..to (as bit patterns of positive floats), either sign, and every
// 61st of all floats; of both, every `every`-th.
std::uint64_t mismatchesOverTheFloats (const Routine& r, std::uint32_t every, std::uint64_t from, std::uint64_t to)
{
    const auto subset = [&] (std::uint32_t step)
    {
        return [&r, step] (std::uint32_t first, std::uint64_t count, std::uint32_t stride)
        { return mismatches (r, first, (count + step - 1) / step, stride * step); };
    };
    constexpr std::uint64_t negative = 0x80000000;
    return forFloatPatterns (from, to, subset (every)) + forFloatPatterns (negative + from, negative + to, subset (every))
           + forEveryFloat (subset (61 * every));
}

// From 2^-10 to 128 in size: every routine's argument reduction and polynomials, all of the
// voice's arguments but the tiniest.
std::uint64_t mismatchesOverTheFloats (const Routine& r, std::uint32_t every)
{
    return mismatchesOverTheFloats (r, every, 0x3a800000, 0x43000000);
}

TEST (LibmLanes, ExpExp2AndSinAreTheLibrarysOnEveryFloat)
{
    // The code this CPU runs; on a newer CPU the baseline code too, on every 31st of those floats.
    for (const auto& r : routines)
    {
        EXPECT_EQ (mismatchesOverTheFloats (r, 1), 0u) << r.name;
        if (isa::detected() == isa::Level::x86_64_v3)
        {
            isa::forceBaseline (true);
            EXPECT_EQ (mismatchesOverTheFloats (r, 31), 0u) << r.name << ", baseline code";
            isa::forceBaseline (false);
        }
    }
}

TEST (LibmLanes, TanhRunsInLanes)
{
#if defined(__GLIBC__) && defined(__x86_64__)
    // Else the drive curves call the library: the same sound, slower. It means the library's
    // tanhf changed.
    EXPECT_TRUE (libm::tanhInLanes());
#endif
}

// Of the patterns from..to and the same negated, every `every`-th.
std::uint64_t mismatchesBothSigns (const Routine& r, std::uint64_t from, std::uint64_t to, std::uint32_t every)
{
    const auto subset = [&r, every] (std::uint32_t first, std::uint64_t count, std::uint32_t stride)
    { return mismatches (r, first, (count + every - 1) / every, stride * every); };
    constexpr std::uint64_t negative = 0x80000000;
    return forFloatPatterns (from, to, subset) + forFloatPatterns (negative + from, negative + to, subset);
}

TEST (LibmLanes, TanhIsTheLibrarysOnEveryFloat)
{
    // Every float from 2^-28 to 32 in size: each of tanhf's paths and each of expm1f's (its
    // argument, twice this one, crosses all of its reduction's thresholds below 64), and every
    // 61st of all floats beyond. The code this CPU runs; on a newer CPU the baseline code too, on
    // every 31st of those floats.
    const Routine tanh { "tanhf", libm::tanhLanes, [] (float x) { return std::tanh (x); }, true };
    constexpr std::uint64_t from = 0x31800000, to = 0x42000000;   // 2^-28, 32
    EXPECT_EQ (mismatchesOverTheFloats (tanh, 1, from, to), 0u);
    if (isa::detected() == isa::Level::x86_64_v3)
    {
        isa::forceBaseline (true);
        EXPECT_EQ (mismatchesOverTheFloats (tanh, 31, from, to), 0u) << "baseline code";
        isa::forceBaseline (false);
    }
}

TEST (LibmLanes, RoundIsTheLibrarysAtEveryKindOfFloat)
{
    // Every float from 1/4 to 4 in size (each half way point and whole number near the
    // rounding's 0.5 and 1 boundaries) and from 2^22 to 2^24 (where the fraction's last bit goes
    // and floats are all whole), and every 61st of all (every exponent, infinities, NaNs), at
    // both code levels.
    const Routine round { "roundf", libm::round, [] (float x) { return std::round (x); }, true };
    const auto check = [&round] (const char* level)
    {
        EXPECT_EQ (mismatchesBothSigns (round, 0x3e800000, 0x40800000, 1), 0u) << level;
        EXPECT_EQ (mismatchesBothSigns (round, 0x4a800000, 0x4b800000, 1), 0u) << level;
        EXPECT_EQ (mismatchesBothSigns (round, 0, 0x80000000, 61), 0u) << level;
    };
    check ("this CPU's code");
    if (isa::detected() == isa::Level::x86_64_v3)
    {
        isa::forceBaseline (true);
        check ("baseline code");
        isa::forceBaseline (false);
    }
}

} // namespace
} // namespace tw::test
