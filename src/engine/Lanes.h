#pragma once

#include <cstdint>
#include <cstring>

// Vectors of lanes for the engine's block passes (GCC vector extensions): every lane runs the
// same IEEE operations as the scalar code it stands for, so a lane's result has the scalar bits.
// Compiled for the baseline they are SSE2 registers; inside a kernel run through
// tw::isa::dispatch on a newer CPU, AVX ones.
namespace tw::lanes
{

using Floats4 = float __attribute__ ((vector_size (16)));
using Ints4 = std::int32_t __attribute__ ((vector_size (16)));     // what comparing Floats4 gives
using Doubles4 = double __attribute__ ((vector_size (32)));
using Bits4 = std::uint64_t __attribute__ ((vector_size (32)));    // a Doubles4's bits
using Masks4 = std::int64_t __attribute__ ((vector_size (32)));    // what comparing Doubles4 gives
using Floats8 = float __attribute__ ((vector_size (32)));
using Ints8 = std::int32_t __attribute__ ((vector_size (32)));     // what comparing Floats8 gives

// v in every lane (`Floats4 {} + v` would add +0, which turns a -0 into +0).
inline Floats4 splat4 (float v) noexcept
{
    return Floats4 { v, v, v, v };
}

// Sixteen lanes, for kernels whose every lane is a long chain of dependent steps: each operation
// on one of these is several machine operations side by side (four on the newer target), so as
// many chains advance together where one alone would wait on each step's latency.
using Floats16 = float __attribute__ ((vector_size (64)));
using Ints16 = std::int32_t __attribute__ ((vector_size (64)));
using Doubles16 = double __attribute__ ((vector_size (128)));
using Bits16 = std::uint64_t __attribute__ ((vector_size (128)));
using Masks16 = std::int64_t __attribute__ ((vector_size (128)));

// The vectors that go with a vector of floats of as many lanes: the floats' bits, the doubles,
// and the doubles' bits, unsigned and as comparing them gives.
template <typename Floats>
struct LanesOf;

template <typename I, typename D, typename B, typename M>
struct LaneTypes
{
    using Ints = I;
    using Doubles = D;
    using Bits = B;
    using Masks = M;
};

template <>
struct LanesOf<Floats4> : LaneTypes<Ints4, Doubles4, Bits4, Masks4>
{
};

template <>
struct LanesOf<Floats16> : LaneTypes<Ints16, Doubles16, Bits16, Masks16>
{
};

// A vector of lanes from memory and back, unaligned (memcpy compiles to one move).
template <typename Vector, typename Value>
inline Vector loadLanes (const Value* p) noexcept
{
    Vector v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename Vector, typename Value>
inline void storeLanes (Value* p, Vector v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

inline Floats4 load4 (const float* p) noexcept { return loadLanes<Floats4> (p); }
inline void store4 (float* p, Floats4 v) noexcept { storeLanes (p, v); }
inline Doubles4 load4 (const double* p) noexcept { return loadLanes<Doubles4> (p); }

// Comparisons of four doubles, made as two of two: for a comparison of four GCC emits a scalar
// comparison per lane on the baseline (two SSE2 registers). Each lane is the scalar comparison.
using Doubles2 = double __attribute__ ((vector_size (16)));
using Masks2 = std::int64_t __attribute__ ((vector_size (16)));

template <typename Compare>
inline Masks4 compareInHalves (Doubles4 a, Doubles4 b, Compare compare) noexcept
{
    const Masks2 low = compare (__builtin_shufflevector (a, a, 0, 1), __builtin_shufflevector (b, b, 0, 1));
    const Masks2 high = compare (__builtin_shufflevector (a, a, 2, 3), __builtin_shufflevector (b, b, 2, 3));
    return __builtin_shufflevector (low, high, 0, 1, 2, 3);
}

inline Masks4 less (Doubles4 a, Doubles4 b) noexcept
{
    return compareInHalves (a, b, [] (Doubles2 x, Doubles2 y) { return x < y; });
}

inline Masks4 lessOrEqual (Doubles4 a, Doubles4 b) noexcept
{
    return compareInHalves (a, b, [] (Doubles2 x, Doubles2 y) { return x <= y; });
}

// a < c lane by lane, for a with its sign bit clear (NaN too, which compares false) and c > 0:
// such doubles order as their bits do, so it is the sign of the difference of the bits, which
// every target computes in vector registers (where it would compare vectors this wide one lane
// at a time on some, or shuffle them through memory).
template <typename Floats>
inline typename LanesOf<Floats>::Masks lessForUnsigned (typename LanesOf<Floats>::Doubles a, double c) noexcept
{
    using Bits = typename LanesOf<Floats>::Bits;
    const Bits difference = (Bits) a - (Bits) (typename LanesOf<Floats>::Doubles {} + c);
    return (typename LanesOf<Floats>::Masks) (Bits {} - (difference >> 63));
}

// All bits set in the lanes that hold a NaN: those whose bits without the sign lie above
// infinity's, found as the sign of the difference too.
template <typename Floats>
inline typename LanesOf<Floats>::Ints isNaN (Floats x) noexcept
{
    return (0x7f800000 - ((typename LanesOf<Floats>::Ints) x & 0x7fffffff)) >> 31;
}

// m ? a : b lane by lane, m from comparing Doubles4. Spelt out in bits: for four doubles on the
// baseline (two SSE2 registers) GCC turns the conditional operator into a branch per lane.
inline Doubles4 select (Masks4 m, Doubles4 a, Doubles4 b) noexcept
{
    return (Doubles4) (((Bits4) a & (Bits4) m) | ((Bits4) b & ~(Bits4) m));
}

inline Floats8 select (Ints8 m, Floats8 a, Floats8 b) noexcept
{
    return (Floats8) (((Ints8) a & m) | ((Ints8) b & ~m));
}

inline Floats4 select (Ints4 m, Floats4 a, Floats4 b) noexcept
{
    return (Floats4) (((Ints4) a & m) | ((Ints4) b & ~m));
}

inline Doubles16 select (Masks16 m, Doubles16 a, Doubles16 b) noexcept
{
    return (Doubles16) (((Bits16) a & (Bits16) m) | ((Bits16) b & ~(Bits16) m));
}

inline Floats16 select (Ints16 m, Floats16 a, Floats16 b) noexcept
{
    return (Floats16) (((Ints16) a & m) | ((Ints16) b & ~m));
}

inline Floats16 load16 (const float* p) noexcept { return loadLanes<Floats16> (p); }
inline void store16 (float* p, Floats16 v) noexcept { storeLanes (p, v); }

inline Floats4 abs4 (Floats4 v) noexcept
{
    return (Floats4) ((Ints4) v & 0x7fffffff);
}

// std::max (peak, x) lane by lane: a NaN x never replaces the peak.
inline Floats4 max4 (Floats4 peak, Floats4 x) noexcept
{
    return peak < x ? x : peak;
}

// The largest lane, as std::max over them in any order gives it (the lanes hold no NaN).
inline float largest (Floats4 v) noexcept
{
    float m = v[0];
    for (int i = 1; i < 4; ++i)
        m = m < v[i] ? v[i] : m;
    return m;
}

} // namespace tw::lanes
