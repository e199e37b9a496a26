#pragma once

// The C library's single-precision tanh and round in 8 lanes, as the drive curves use them: each
// lane computes the same float operations in the same order as the library's routine, its
// branches become selects, so each lane returns exactly the bits the library call returns.
// This system's libm (glibc on x86-64) builds tanhf and the expm1f it calls once, the same code
// on every CPU (no variant with fused multiply-add), so the lanes serve both code levels alike;
// libm::tanhInLanes() tells whether the library's tanhf is the routine cloned here. roundf is
// exact: every library agrees.
//
// tanhf and the expm1f it calls are derived from the GNU C Library's
// sysdeps/ieee754/flt-32/s_tanhf.c and s_expm1f.c:
//   Conversion to float by Ian Lance Taylor, Cygnus Support, ian@cygnus.com.
//   ====================================================
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this
//   software is freely granted, provided that this notice
//   is preserved.
//   ====================================================

#include "engine/Lanes.h"

#include <cstdint>

namespace tw::lanes
{
namespace eight
{

// Eight lanes of float maths: masks (all bits set where true) made from signs of differences,
// which every target computes in vector registers (GCC compares vectors this wide one lane at a
// time on the baseline); lanes::select picks by them.
inline Ints8 below (Ints8 a, Ints8 b) noexcept   // a < b, for a - b that cannot overflow
{
    return (a - b) >> 31;
}

inline Ints8 isZero (Ints8 a) noexcept
{
    return ~((a | -a) >> 31);
}

inline Floats8 splat8 (float v) noexcept
{
    return Floats8 { v, v, v, v, v, v, v, v };
}

inline Ints8 splat8 (std::int32_t v) noexcept
{
    return Ints8 { v, v, v, v, v, v, v, v };
}

// expm1f (a) for the arguments tanhf gives it, |a| from 2^-54 up to 44: -2|x| below 1, 2|x| from
// 1 on. No lane meets the routine's filter of huge or non-finite arguments, nor its k = 1 (a
// positive a is at least 2, where k is at least 3). Every lane computes each of the routine's
// endings; its branches on |a| and k become selects. Lanes outside that range (set to 0 by the
// caller) end in a 0 that is not used.
inline Floats8 expm1ForTanh (Floats8 a) noexcept
{
    // The routine's constants are double literals converted to float, as here.
    constexpr float one = 1.0f;
    constexpr float ln2Hi = (float) 6.9313812256e-01, ln2Lo = (float) 9.0580006145e-06;
    constexpr float invLn2 = (float) 1.4426950216e+00;
    constexpr float q1 = (float) -3.3333335072e-02, q2 = (float) 1.5873016091e-03,
                    q3 = (float) -7.9365076090e-05, q4 = (float) 4.0082177293e-06,
                    q5 = (float) -2.0109921195e-07;

    const Ints8 negative = (Ints8) a >> 31;
    const Ints8 ha = (Ints8) a & 0x7fffffff;

    // Argument reduction: a = k ln 2 + r above 0.5 ln 2, with k = +-1 below 1.5 ln 2, else
    // rounded from a / ln 2 (truncating a +-0.5 more); c is what r = hi - lo lost. Below
    // 0.5 ln 2, k = 0, and hi - 0 * ln 2 is a itself.
    const Ints8 reduced = below (splat8 (0x3eb17218), ha);
    const Ints8 nearLn2 = below (ha, splat8 (0x3f851592));
    const Floats8 half = lanes::select (negative, splat8 (-0.5f), splat8 (0.5f));
    const Ints8 rounded = __builtin_convertvector (invLn2 * a + half, Ints8);
    const Ints8 k = reduced & ((nearLn2 & (negative | 1)) | (~nearLn2 & rounded));
    const Floats8 t = __builtin_convertvector (k, Floats8);
    const Floats8 hi = a - t * ln2Hi;
    const Floats8 lo = t * ln2Lo;
    const Floats8 x = hi - lo;
    const Floats8 c = (hi - x) - lo;

    // The polynomial of r, shared by every ending.
    const Floats8 hfx = 0.5f * x;
    const Floats8 hxs = x * hfx;
    const Floats8 r1 = one + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const Floats8 t3 = 3.0f - r1 * hfx;
    Floats8 e = hxs * ((r1 - t3) / (6.0f - x * t3));
    const Floats8 unreduced = x - (x * e - hxs);
    e = (x * (e - c) - c);
    e -= hxs;
    const Floats8 minusOne = 0.5f * (x - e) - 0.5f;

    // 2^k (1 + r + ...) - 1 with k added to the exponent: for k <= -2 and k > 56 the 1 comes off
    // last; between, first, as 1 - 2^-k (exact, the routine's bit pattern for it) below k = 23,
    // else as 2^-k.
    const Ints8 exponent = k << 23;
    const Floats8 outer = (Floats8) ((Ints8) (one - (e - x)) + exponent) - one;
    const Floats8 twoToMinusK = (Floats8) ((0x7f - k) << 23);
    const Floats8 inner = lanes::select (below (k, splat8 (23)), (one - twoToMinusK) - (e - x),
                                         (x - (e + twoToMinusK)) + one);
    const Floats8 scaled = lanes::select (below (k, splat8 (-1)) | below (splat8 (56), k), outer,
                                          (Floats8) ((Ints8) inner + exponent));

    Floats8 y = lanes::select (isZero (k), unreduced, lanes::select (isZero (k + 1), minusOne, scaled));
    // Below 2^-25 the routine returns a itself.
    return lanes::select (below (ha, splat8 (0x33000000)), a, y);
}

} // namespace eight

// out[0..7] = tanhf (in[0..7]).
inline void tanh (const float* in, float* out) noexcept
{
    using eight::below, eight::splat8;
    constexpr float one = 1.0f, two = 2.0f, tiny = (float) 1.0e-30;
    const Floats8 x = loadLanes<Floats8> (in);
    const Ints8 jx = (Ints8) x;
    const Ints8 sign = jx & (std::int32_t) 0x80000000u;
    const Ints8 ix = jx & 0x7fffffff;

    // From 2^-55 up to 22 through expm1f: of 2 |x| from 1 on, 1 - 2 / (t + 2); below, of
    // -2 |x| (the same bits negated), -t / (t + 2). The sign of x goes on last.
    const Ints8 viaExpm1 = ~below (ix, splat8 (0x24000000)) & below (ix, splat8 (0x41b00000));
    const Ints8 large = ~below (ix, splat8 (0x3f800000));
    const Floats8 twice = two * (Floats8) (ix & viaExpm1);
    const Floats8 t = eight::expm1ForTanh ((Floats8) ((Ints8) twice | (~large & (std::int32_t) 0x80000000u)));
    const Floats8 quotient = lanes::select (large, splat8 (two), -t) / (t + two);
    const Floats8 z = lanes::select (large, one - quotient, quotient);
    Floats8 y = (Floats8) ((Ints8) z ^ sign);

    // Below 2^-55 x (1 + x), which is x; from 22 on (and at infinity, where the routine's
    // 1 / x +- 1 is +-1 too) +-(1 - tiny), which is +-1; a NaN quietened, as 1 / x +- 1 gives it.
    y = lanes::select (below (ix, splat8 (0x24000000)), x * (one + x), y);
    y = lanes::select (below (ix, splat8 (0x41b00000)), y, (Floats8) ((Ints8) splat8 (one - tiny) | sign));
    y = lanes::select (below (splat8 (0x7f800000), ix), x + x, y);
    storeLanes (out, y);
}

// out[0..7] = roundf (in[0..7]): the whole part (|x| < 2^23, where it fits an int), plus one
// where the fraction (exact) is at least a half, with x's sign; from 2^23 on x is whole already,
// and a NaN comes back quietened, as the library returns it.
inline void round (const float* in, float* out) noexcept
{
    using eight::below, eight::splat8;
    const Floats8 x = loadLanes<Floats8> (in);
    const Ints8 sign = (Ints8) x & (std::int32_t) 0x80000000u;
    const Ints8 ix = (Ints8) x & 0x7fffffff;
    const Ints8 fraction = below (ix, splat8 (0x4b000000));
    const Floats8 ax = (Floats8) (ix & fraction);
    const Floats8 whole = __builtin_convertvector (__builtin_convertvector (ax, Ints8), Floats8);
    const Ints8 upwards = ~below ((Ints8) (ax - whole), (Ints8) splat8 (0.5f));
    const Floats8 rounded = (Floats8) ((Ints8) (whole + (Floats8) (upwards & (Ints8) splat8 (1.0f))) | sign);
    Floats8 y = lanes::select (fraction, rounded, x);
    y = lanes::select (below (splat8 (0x7f800000), ix), x + x, y);
    storeLanes (out, y);
}

} // namespace tw::lanes
