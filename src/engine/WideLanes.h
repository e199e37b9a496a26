#pragma once

#include "engine/Lanes.h"

#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// Lane helpers for vectors of any width (Floats4, Floats8, Floats16), and the halves of sixteen
// lanes as eight: every lane runs the scalar operation it stands for.
namespace tw::lanes
{

// What comparing two vectors of F gives: a vector of as many 32-bit masks.
template <typename F>
using MasksOf = decltype (F {} < F {});

// v in every lane (`F {} + v` would add +0, which turns a -0 into +0).
template <typename F>
inline F splat (float v) noexcept
{
    F all;
    for (int i = 0; i < (int) (sizeof all / sizeof all[0]); ++i)
        all[i] = v;
    return all;
}

// |v| lane by lane, as std::abs: the sign bit cleared.
template <typename F>
inline F magnitude (F v) noexcept
{
    return (F) ((MasksOf<F>) v & 0x7fffffff);
}

// std::max (a, b) lane by lane: where b is a NaN the lane keeps a.
template <typename F>
inline F larger (F a, F b) noexcept
{
    return a < b ? b : a;
}

// Whether any of eight masks (as comparing gives them: all bits set or none) is set. The halves
// are joined and their sign bits gathered at once where the target has the instruction: looking
// at the lanes one by one would move each out of its register.
inline bool anyLane (Ints8 m) noexcept
{
    const Ints4 either = __builtin_shufflevector (m, m, 0, 1, 2, 3) | __builtin_shufflevector (m, m, 4, 5, 6, 7);
#if defined(__SSE2__)
    return _mm_movemask_ps ((__m128) either) != 0;
#else
    return (either[0] | either[1] | either[2] | either[3]) != 0;
#endif
}

// Sixteen lanes from eight and eight, and back. Copied as whole halves: GCC would assemble a
// shuffle into a vector wider than the target's registers one lane at a time, through memory.
inline Floats16 join (Floats8 low, Floats8 high) noexcept
{
    Floats16 v;
    std::memcpy (&v, &low, sizeof low);
    std::memcpy (reinterpret_cast<char*> (&v) + sizeof low, &high, sizeof high);
    return v;
}

inline Floats8 lowHalf (Floats16 v) noexcept
{
    Floats8 half;
    std::memcpy (&half, &v, sizeof half);
    return half;
}

inline Floats8 highHalf (Floats16 v) noexcept
{
    Floats8 half;
    std::memcpy (&half, reinterpret_cast<const char*> (&v) + sizeof half, sizeof half);
    return half;
}

} // namespace tw::lanes
