#pragma once

// The C library's single-precision arc tangent (the float version of the classic fdlibm
// routine that this system's libm runs for atanf, on every CPU alike: it has no CPU-specific
// variant), in 8 lanes. Every lane computes the same float operations in the same order as the
// scalar routine; its branches become selects, so each lane returns exactly the bits atanf
// returns for it.
//
// Derived from s_atanf.c:
//   Conversion to float by Ian Lance Taylor, Cygnus Support, ian@cygnus.com.
//   ====================================================
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this
//   software is freely granted, provided that this notice
//   is preserved.
//   ====================================================

#include <cstdint>
#include <cstring>

namespace tw::lanes
{

using Floats8 = float __attribute__ ((vector_size (32)));
using Ints8 = std::int32_t __attribute__ ((vector_size (32)));

// Only macros and one function with pointers on its outside handle these vectors: a function
// taking or returning one would pass it in registers that depend on the target it is compiled
// for (and GCC warns of that even where it is inlined).
//
// The lanes of a where mask is set, else those of b: bit operations, where GCC would turn a
// vector ?: into a branch per lane on the baseline target.
#define TW_LANES_SELECT(mask, a, b) ((Floats8) (((Ints8) (a) & (mask)) | ((Ints8) (b) & ~(mask))))
// All bits set in the lanes where a < b (both >= 0): the sign of a - b, which every target
// computes in vector registers, where GCC compares vectors this wide one lane at a time on the
// baseline target.
#define TW_LANES_BELOW(a, b) (((a) - (b)) >> 31)

// out[0..7] = atanf (in[0..7]).
inline void atan (const float* in, float* out) noexcept
{
    // The routine's constants are double literals converted to float, as here.
    constexpr float atanHi[] { (float) 4.6364760399e-01, (float) 7.8539812565e-01, (float) 9.8279368877e-01,
                               (float) 1.5707962513e+00 };
    constexpr float atanLo[] { (float) 5.0121582440e-09, (float) 3.7748947079e-08, (float) 3.4473217170e-08,
                               (float) 7.5497894159e-08 };
    constexpr float aT[] { (float) 3.3333334327e-01,  (float) -2.0000000298e-01, (float) 1.4285714924e-01,
                           (float) -1.1111110449e-01, (float) 9.0908870101e-02,  (float) -7.6918758452e-02,
                           (float) 6.6610731184e-02,  (float) -5.8335702866e-02, (float) 4.9768779427e-02,
                           (float) -3.6531571299e-02, (float) 1.6285819933e-02 };
    constexpr float one = 1.0f;
    constexpr Floats8 zero {};

    Floats8 x;
    std::memcpy (&x, in, sizeof x);
    const Ints8 hx = (Ints8) x;
    const Ints8 sign = hx & (std::int32_t) 0x80000000u;
    const Ints8 ix = hx & 0x7fffffff;
    const Floats8 ax = (Floats8) ix;

    // The routine branches on the bits of |x| (a NaN's lie above every bound). The argument
    // reduction: |x| is mapped around the nearest of 0.5, 1, 1.5 and infinity (segments 0 to 3);
    // below 0.4375 x is used as it is.
    const Ints8 inSegment0 = TW_LANES_BELOW (ix, 0x3f300000);
    const Ints8 inSegment1 = TW_LANES_BELOW (ix, 0x3f980000);
    const Ints8 inSegment2 = TW_LANES_BELOW (ix, 0x401c0000);
#define TW_BY_SEGMENT(v0, v1, v2, v3) \
    TW_LANES_SELECT (inSegment0, v0, TW_LANES_SELECT (inSegment1, v1, TW_LANES_SELECT (inSegment2, v2, v3)))
    const Floats8 numerator = TW_BY_SEGMENT (2.0f * ax - one, ax - one, ax - 1.5f, zero - 1.0f);
    const Floats8 denominator = TW_BY_SEGMENT (2.0f + ax, ax + one, one + 1.5f * ax, ax);
    const Ints8 unreduced = TW_LANES_BELOW (ix, 0x3ee00000);
    const Floats8 r = TW_LANES_SELECT (unreduced, x, numerator / denominator);

    const Floats8 z = r * r;
    const Floats8 w = z * z;
    const Floats8 s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const Floats8 s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));

    const Floats8 hi = TW_BY_SEGMENT (zero + atanHi[0], zero + atanHi[1], zero + atanHi[2], zero + atanHi[3]);
    const Floats8 lo = TW_BY_SEGMENT (zero + atanLo[0], zero + atanLo[1], zero + atanLo[2], zero + atanLo[3]);
#undef TW_BY_SEGMENT
    // The routine negates the reduced result for a negative x: a flip of the sign bit.
    const Floats8 reduced = (Floats8) ((Ints8) (hi - ((r * (s1 + s2) - lo) - r)) ^ sign);
    Floats8 result = TW_LANES_SELECT (unreduced, r - r * (s1 + s2), reduced);

    // Tiny arguments return themselves, huge ones +-pi/2 (-pi/2 as -hi - lo, the same bits
    // negated), NaN itself (quietened by x + x).
    constexpr float halfPi = atanHi[3] + atanLo[3];
    result = TW_LANES_SELECT (TW_LANES_BELOW (ix, 0x31000000), x, result);
    const Floats8 huge = TW_LANES_SELECT ((0x7f800000 - ix) >> 31, x + x, (Floats8) ((Ints8) (zero + halfPi) ^ sign));
    result = TW_LANES_SELECT (TW_LANES_BELOW (ix, 0x4c000000), result, huge);
    std::memcpy (out, &result, sizeof result);
}

#undef TW_LANES_SELECT
#undef TW_LANES_BELOW

} // namespace tw::lanes
