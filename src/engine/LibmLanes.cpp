#include "engine/LibmLanes.h"

// The lanes follow the C library's own routines operation for operation, with the constants and
// the table its code reads, so each lane rounds exactly where the library rounds.
//
// Derived from the GNU C Library's sysdeps/ieee754/flt-32/e_expf.c, e_exp2f.c, e_exp2f_data.c,
// s_sinf.c, sincosf.h and s_sincosf_data.c, which came from Arm's optimized-routines:
//   Copyright (C) 2017-2022 Free Software Foundation, Inc.
//   Copyright (c) 2017-2018, Arm Limited.
//   This file is part of the GNU C Library.
//   The GNU C Library is free software; you can redistribute it and/or modify it under the
//   terms of the GNU Lesser General Public License as published by the Free Software
//   Foundation; either version 2.1 of the License, or (at your option) any later version.
// (This program, under the GNU GPL version 3, uses them as the LGPL's section 3 allows.)

#include "engine/CpuDispatch.h"
#include "engine/Lanes.h"
#include "engine/TanhLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <cstring>

namespace tw::libm
{
namespace
{

using lanes::Bits4;
using lanes::Doubles4;
using lanes::Floats4;
using lanes::Ints4;
using lanes::Masks4;

constexpr double fromBits (std::uint64_t b) noexcept
{
    return std::bit_cast<double> (b);
}

// expf and exp2f: 2^(k/32) for k = 0..31, with k << 47 taken off (the exponent is added back).
constexpr std::uint64_t exp2Table[32] {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
constexpr double exp2Shift = fromBits (0x42e8000000000000);   // 0x1.8p52 / 32
constexpr double exp2Poly[3] { fromBits (0x3fac6af84b912394), fromBits (0x3fcebfce50fac4f3),
                               fromBits (0x3fe62e42ff0c52d6) };
constexpr double expShift = fromBits (0x4338000000000000);    // 0x1.8p52
constexpr double invLn2Scaled = fromBits (0x40471547652b82fe); // 32 / ln 2
constexpr double expPoly[3] { fromBits (0x3ebc6af84b912394), fromBits (0x3f2ebfce50fac4f3),
                              fromBits (0x3f962e42ff0c52d6) };

// sinf: the quadrant's scale (2 / pi, times 2^24) and pi / 2; the cosine's and the sine's
// polynomials. In the quadrants n & 2 the library reads a second table, the cosine's terms
// negated.
constexpr double halfPiInverse = fromBits (0x41645f306dc9c883);
constexpr double halfPi = fromBits (0x3ff921fb54442d18);
constexpr double cosPoly[5] { 1.0, fromBits (0xbfdffffffd0c621c), fromBits (0x3fa55553e1068f19),
                              fromBits (0xbf56c087e89a359d), fromBits (0x3ef99343027bf8c3) };
constexpr double sinPoly[3] { fromBits (0xbfc555545995a603), fromBits (0x3f81107605230bc4),
                              fromBits (0xbf2994eb3774cf24) };

// The arguments of the routines' main paths, by the top bits of |x| (as the routines test them).
constexpr int expFastBelow = 0x42b;    // |x| < 88
constexpr int exp2FastBelow = 0x430;   // |x| < 128
constexpr int sinFastBelow = 0x42f;    // |x| < 120
constexpr int sinPolyBelow = 0x3f4;    // |x| < pi / 4 (and a little above 0.75 from here on)
constexpr int sinTinyBelow = 0x398;    // |x| < 2^-12: sinf returns x

inline Doubles4 splat (double d) noexcept
{
    return Doubles4 {} + d;
}

// a * b + c: rounded twice where the library's code was compiled plain, once where GCC fused it.
template <bool Fused>
inline Doubles4 mulAdd (Doubles4 a, Doubles4 b, Doubles4 c) noexcept
{
    if constexpr (Fused)
        return Doubles4 { __builtin_fma (a[0], b[0], c[0]), __builtin_fma (a[1], b[1], c[1]),
                          __builtin_fma (a[2], b[2], c[2]), __builtin_fma (a[3], b[3], c[3]) };
    else
        return a * b + c;
}

inline Ints4 absTop (Floats4 x) noexcept
{
    return ((Ints4) x >> 20) & 0x7ff;
}

// x where the mask is set, else +0 (which every path below takes without a fault).
inline Floats4 keep (Ints4 mask, Floats4 x) noexcept
{
    return (Floats4) ((Ints4) x & mask);
}

inline Doubles4 toDoubles (Floats4 x) noexcept
{
    return __builtin_convertvector (x, Doubles4);
}

inline Floats4 toFloats (Doubles4 x) noexcept
{
    return __builtin_convertvector (x, Floats4);
}

// The lanes outside the main path (mask clear) from the library.
template <typename Library>
inline void libraryWhereClear (Ints4 mask, Floats4 x, float* out, Library library) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (mask[i] == 0)
            out[i] = library (x[i]);
}

// 2^(k/32) * (1 + poly (r)), as both exponentials end: the table's entry with k's whole part
// put into the exponent, times the polynomial.
template <bool Fused, typename Poly>
inline Doubles4 scaledPoly (Bits4 ki, Doubles4 r, const Poly& c) noexcept
{
    const Bits4 j = ki & 31;
    const Bits4 t = Bits4 { exp2Table[j[0]], exp2Table[j[1]], exp2Table[j[2]], exp2Table[j[3]] } + (ki << 47);
    const Doubles4 s = (Doubles4) t;
    const Doubles4 z = mulAdd<Fused> (splat (c[0]), r, splat (c[1]));
    const Doubles4 r2 = r * r;
    Doubles4 y = mulAdd<Fused> (splat (c[2]), r, splat (1.0));
    y = mulAdd<Fused> (z, r2, y);
    return y * s;
}

template <bool Fused>
inline void exp4 (const float* in, float* out) noexcept
{
    const Floats4 x = lanes::load4 (in);
    const Ints4 fast = absTop (x) < expFastBelow;
    const Doubles4 xd = toDoubles (keep (fast, x));
    // x * 32 / ln 2 = k + r, k rounded to an integer by adding the shift.
    Doubles4 kd, r;
    if constexpr (Fused)
    {
        kd = mulAdd<true> (splat (invLn2Scaled), xd, splat (expShift));
        const Doubles4 k = kd - expShift;
        r = mulAdd<true> (splat (invLn2Scaled), xd, -k);
        lanes::store4 (out, toFloats (scaledPoly<true> ((Bits4) kd, r, expPoly)));
    }
    else
    {
        const Doubles4 z = invLn2Scaled * xd;
        kd = z + expShift;
        const Doubles4 k = kd - expShift;
        r = z - k;
        lanes::store4 (out, toFloats (scaledPoly<false> ((Bits4) kd, r, expPoly)));
    }
    libraryWhereClear (fast, x, out, [] (float a) { return std::exp (a); });
}

template <bool Fused>
inline void exp2_4 (const float* in, float* out) noexcept
{
    const Floats4 x = lanes::load4 (in);
    const Ints4 fast = absTop (x) < exp2FastBelow;
    const Doubles4 xd = toDoubles (keep (fast, x));
    const Doubles4 kd = xd + exp2Shift;   // k / 32 rounded
    const Doubles4 r = xd - (kd - exp2Shift);
    lanes::store4 (out, toFloats (scaledPoly<Fused> ((Bits4) kd, r, exp2Poly)));
    libraryWhereClear (fast, x, out, [] (float a) { return std::exp2 (a); });
}

template <bool Fused>
inline void sin4 (const float* in, float* out) noexcept
{
    const Floats4 y = lanes::load4 (in);
    const Ints4 top = absTop (y);
    const Ints4 fast = top < sinFastBelow;
    const Doubles4 x = toDoubles (keep (fast, y));

    // The quadrant n, rounded from x * 2 / pi scaled by 2^24; below pi / 4 the library takes x
    // as it is, which is n = 0 (x - 0 * pi / 2 is x).
    const Ints4 scaled = __builtin_convertvector (x * halfPiInverse, Ints4);
    const Ints4 n = ((scaled + 0x800000) >> 24) & ~(top < sinPolyBelow);
    const Doubles4 nd = __builtin_convertvector (n, Doubles4);
    Doubles4 xr;
    if constexpr (Fused)
        xr = mulAdd<true> (-nd, splat (halfPi), x);
    else
        xr = x - nd * halfPi;

    // The sine's sign in quadrants 1 and 2, the cosine's terms negated in 2 and 3.
    const Doubles4 sinSign = 1.0 - 2.0 * __builtin_convertvector (((n + 1) >> 1) & 1, Doubles4);
    const Doubles4 cosSign = 1.0 - 2.0 * __builtin_convertvector ((n >> 1) & 1, Doubles4);
    const Doubles4 xs = xr * sinSign;
    const Doubles4 x2 = xr * xr;

    // Even quadrants: the sine polynomial of x * sign.
    const Doubles4 x3 = xs * x2;
    const Doubles4 s1 = mulAdd<Fused> (x2, splat (sinPoly[2]), splat (sinPoly[1]));
    const Doubles4 x5 = x3 * x2;
    const Doubles4 s = mulAdd<Fused> (x3, splat (sinPoly[0]), xs);
    const Doubles4 sine = mulAdd<Fused> (x5, s1, s);

    // Odd quadrants: the cosine polynomial.
    const Doubles4 x4 = x2 * x2;
    const Doubles4 c2 = mulAdd<Fused> (x2, cosPoly[4] * cosSign, cosPoly[3] * cosSign);
    const Doubles4 c1 = mulAdd<Fused> (x2, cosPoly[1] * cosSign, cosPoly[0] * cosSign);
    const Doubles4 x6 = x4 * x2;
    const Doubles4 c = mulAdd<Fused> (x4, cosPoly[2] * cosSign, c1);
    const Doubles4 cosine = mulAdd<Fused> (x6, c2, c);

    const Masks4 odd = __builtin_convertvector ((n & 1) != 0, Masks4);
    const Floats4 polynomial = toFloats (lanes::select (odd, cosine, sine));
    const Ints4 tiny = top < sinTinyBelow;
    lanes::store4 (out, (Floats4) (((Ints4) y & tiny) | ((Ints4) polynomial & ~tiny)));
    libraryWhereClear (fast, y, out, [] (float a) { return std::sin (a); });
}

// Runs lanes over x[0..n) Width at a time, the last few through a padded group.
template <int Width = 4, typename Lanes>
inline void inGroups (const float* x, float* y, int n, Lanes lanes) noexcept
{
    int i = 0;
    for (; i + Width <= n; i += Width)
        lanes (x + i, y + i);
    if (i < n)
    {
        float in[Width] {}, out[Width];
        std::memcpy (in, x + i, sizeof (float) * (size_t) (n - i));
        lanes (in, out);
        std::memcpy (y + i, out, sizeof (float) * (size_t) (n - i));
    }
}


// Arguments on which the library's tanhf (this routine) is not correctly rounded, through every
// kind of reduction, and a few more; a tanhf of another kind returns other bits for some.
constexpr float tanhProbes[] { 0x1.003b38p-25f, 0x1.9999a6p-4f,  0x1.99999cp-2f, 0x1.ccccdp-1f,
                               0x1.80003cp+0f,  0x1.401476p+2f, -0.75f,         -3.0f,
                               12.0f,           1e-20f,         30.0f,          -0x1.8p-55f };

bool tanhMatchesTheLibrary() noexcept
{
    for (std::size_t first = 0; first < std::size (tanhProbes); first += 8)
    {
        float in[8] {}, out[8];
        const std::size_t count = std::min<std::size_t> (8, std::size (tanhProbes) - first);
        for (std::size_t i = 0; i < count; ++i)
        {
            volatile float argument = tanhProbes[first + i];
            in[i] = argument;
        }
        lanes::tanh (in, out);
        for (std::size_t i = 0; i < count; ++i)
            if (std::bit_cast<std::uint32_t> (out[i]) != std::bit_cast<std::uint32_t> (std::tanh (in[i])))
                return false;
    }
    return true;
}

const bool tanhCloned = tanhMatchesTheLibrary();

enum class Routine { exp, exp2, sin };

template <Routine R>
float library (float a) noexcept
{
    if constexpr (R == Routine::exp)       return std::exp (a);
    else if constexpr (R == Routine::exp2) return std::exp2 (a);
    else                                   return std::sin (a);
}

template <Routine R, bool Fused>
inline void laneBlock (const float* x, float* y, int n) noexcept
{
    if constexpr (R == Routine::exp)       inGroups (x, y, n, exp4<Fused>);
    else if constexpr (R == Routine::exp2) inGroups (x, y, n, exp2_4<Fused>);
    else                                   inGroups (x, y, n, sin4<Fused>);
}

template <Routine R>
void run (Variant v, const float* x, float* y, int n) noexcept
{
    if (v == Variant::library)
    {
        for (int i = 0; i < n; ++i)
            y[i] = library<R> (x[i]);
        return;
    }
    isa::dispatch ([&]
    {
        if (v == Variant::fused)
            laneBlock<R, true> (x, y, n);
        else
            laneBlock<R, false> (x, y, n);
    });
}

// Arguments on which the two builds of expf and sinf return different floats (found by running
// both lane forms over every float: 2 for expf, 12 for sinf; exp2f's builds agree on every
// float), and a few on which they agree. Read through a volatile, so
// that the compiler calls the library rather than working the values out itself.
struct Probe
{
    Routine routine;
    float x;
};

constexpr Probe probes[] {
    { Routine::exp, 0x1.04845ep+5f },  { Routine::exp, -0x1.f8cbb2p+5f }, { Routine::exp, -0.75f },
    { Routine::exp2, 0.3f },           { Routine::exp2, -7.1f },
    { Routine::sin, 0x1.ab6152p+5f },  { Routine::sin, 0x1.46b80ep+6f },  { Routine::sin, 0.5f },
    { Routine::sin, 2.5f },            { Routine::sin, 1e-5f },
};

template <Routine R>
bool lanesMatch (bool fused, float x, float expected) noexcept
{
    alignas (16) float in[4] { x, x, x, x }, out[4];
    if (fused)
        laneBlock<R, true> (in, out, 4);
    else
        laneBlock<R, false> (in, out, 4);
    return std::bit_cast<std::uint32_t> (out[0]) == std::bit_cast<std::uint32_t> (expected);
}

bool matches (bool fused, Routine r, float x) noexcept
{
    volatile float argument = x;
    const float a = argument;
    switch (r)
    {
        case Routine::exp:  return lanesMatch<Routine::exp> (fused, a, library<Routine::exp> (a));
        case Routine::exp2: return lanesMatch<Routine::exp2> (fused, a, library<Routine::exp2> (a));
        default:            return lanesMatch<Routine::sin> (fused, a, library<Routine::sin> (a));
    }
}

Variant detect() noexcept
{
    bool plain = true, fused = true;
    for (const auto& p : probes)
    {
        plain = plain && matches (false, p.routine, p.x);
        fused = fused && matches (true, p.routine, p.x);
    }
    if (plain && ! fused)
        return Variant::plain;
    if (fused && ! plain)
        return Variant::fused;
    return Variant::library;
}

// Zero (the library) until the program's start-up has run detect().
const Variant detectedVariant = detect();

} // namespace

Variant detected() noexcept
{
    return detectedVariant;
}

Variant running() noexcept
{
    const Variant v = detectedVariant;
    if (v == Variant::fused && isa::active() != isa::Level::x86_64_v3)
        return Variant::library;
    return v;
}

void exp (const float* x, float* y, int n) noexcept  { run<Routine::exp> (running(), x, y, n); }
void exp2 (const float* x, float* y, int n) noexcept { run<Routine::exp2> (running(), x, y, n); }
void sin (const float* x, float* y, int n) noexcept  { run<Routine::sin> (running(), x, y, n); }

void exp (Variant v, const float* x, float* y, int n) noexcept  { run<Routine::exp> (v, x, y, n); }
void exp2 (Variant v, const float* x, float* y, int n) noexcept { run<Routine::exp2> (v, x, y, n); }
void sin (Variant v, const float* x, float* y, int n) noexcept  { run<Routine::sin> (v, x, y, n); }

bool tanhInLanes() noexcept
{
    return tanhCloned;
}

void tanh (const float* x, float* y, int n) noexcept
{
    if (! tanhCloned)
    {
        for (int i = 0; i < n; ++i)
            y[i] = std::tanh (x[i]);
        return;
    }
    tanhLanes (x, y, n);
}

void tanhLanes (const float* x, float* y, int n) noexcept
{
    isa::dispatch ([&] { inGroups<8> (x, y, n, [] (const float* in, float* out) { lanes::tanh (in, out); }); });
}

void round (const float* x, float* y, int n) noexcept
{
    isa::dispatch ([&] { inGroups<8> (x, y, n, [] (const float* in, float* out) { lanes::round (in, out); }); });
}

} // namespace tw::libm
