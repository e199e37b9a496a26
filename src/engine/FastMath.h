#pragma once

#include "engine/Lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tw::fastmath
{
namespace detail
{

constexpr double invLn2 = 1.4426950408889634074;
constexpr double ln2Hi = 6.93147180369123816490e-01;   // ln 2 with its low bits cleared,
constexpr double ln2Lo = 1.90821492927058770002e-10;   // so k * ln2Hi is exact

// The steps shared by the scalar and the lane forms (T is double or lanes::Doubles4): written
// once, so both run the same operations in the same order.

// e^r for |r| <= ln2 / 2 from its Taylor series to r^12 (the next term is below 2e-16).
template <typename T>
inline T expTaylor (T r) noexcept
{
    T p = r * (1.0 / 479001600.0) + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    return p * r + 1.0;
}

// Below 2^-6 the series to x^9 is exact to double precision; the exponential form would lose
// digits to cancellation.
template <typename T>
inline T tanhSeries (T a) noexcept
{
    const T a2 = a * a;
    return a * (1.0 + a2 * (-1.0 / 3.0 + a2 * (2.0 / 15.0 + a2 * (-17.0 / 315.0 + a2 * (62.0 / 2835.0)))));
}

// tanh a from e = e^(2a).
template <typename T>
inline T tanhOfExp (T e) noexcept
{
    return (e - 1.0) / (e + 1.0);
}

constexpr double tanhSeriesBelow = 0.015625;
constexpr double tanhOneFrom = 9.5;   // tanh rounds to 1 in float from about 9.01 on

} // namespace detail

// e^y for 0 <= y <= 20 in double, to about one unit in the last place: y = k ln2 + r with
// |r| <= ln2 / 2, e^r from its Taylor series, then 2^k put into the exponent.
inline double expSmallRange (double y) noexcept
{
    using namespace detail;
    const double k = std::nearbyint (y * invLn2);
    const double r = (y - k * ln2Hi) - k * ln2Lo;
    double p = expTaylor (r);

    std::uint64_t bits;
    std::memcpy (&bits, &p, sizeof bits);
    bits += (std::uint64_t) (std::int64_t) k << 52;
    std::memcpy (&p, &bits, sizeof p);
    return p;
}

// tanh for float, correctly rounded but for the rarest ties: evaluated in double, whose error
// (a few units in its last place) lies far below half a float step. Inline and branch-light,
// where the library's float tanh is a call into expm1f.
inline float tanh (float x) noexcept
{
    using namespace detail;
    const double a = std::abs ((double) x);
    double t;
    if (a < tanhSeriesBelow)
        t = tanhSeries (a);
    else if (a < tanhOneFrom)
        t = tanhOfExp (expSmallRange (2.0 * a));
    else
        t = 1.0;   // NaN passes through below
    if (x != x)
        return x;
    return (float) std::copysign (t, (double) x);
}

// expSmallRange in the lanes of D (lanes::Doubles4 or Doubles16) for 0 <= y < 2^51 / invLn2.
// Adding and taking away 1.5 x 2^52 rounds y / ln2 to the nearest integer, ties to even, as
// std::nearbyint does in the default rounding mode: the sum lies in [2^52, 2^53), where doubles
// are the integers, and 1.5 x 2^52 is even. The sum's low bits are then k itself. Bits is D's
// bits as unsigned integers.
template <typename D, typename Bits>
inline D expSmallRangeLanes (D y) noexcept
{
    using namespace detail;
    constexpr double roundingShift = 6755399441055744.0;   // 1.5 x 2^52
    const D shifted = y * invLn2 + roundingShift;
    const D k = shifted - roundingShift;
    const D r = (y - k * ln2Hi) - k * ln2Lo;
    const D p = expTaylor (r);
    const Bits kBits = (Bits) shifted - (Bits) (D {} + roundingShift);
    return (D) ((Bits) p + (kBits << 52));
}

// fastmath::tanh in the lanes of F (lanes::Floats4 or Floats16), bit for bit: both branches are
// computed and each lane takes the one the scalar code would have taken. The rumble runs it in
// sixteen lanes: the exponential's series and the division make each lane a chain of some thirty
// dependent steps, which four vectors side by side overlap.
template <typename F>
    requires requires { typename lanes::LanesOf<F>::Doubles; }
inline F tanh (F x) noexcept
{
    using namespace detail;
    using Doubles = typename lanes::LanesOf<F>::Doubles;
    using Bits = typename lanes::LanesOf<F>::Bits;
    constexpr std::uint64_t signBit = 0x8000000000000000ull;
    const Doubles xd = __builtin_convertvector (x, Doubles);
    const Doubles a = (Doubles) ((Bits) xd & ~signBit);
    const Doubles zero {}, one = zero + 1.0;
    const auto middle = lanes::lessForUnsigned<F> (a, tanhOneFrom);
    // Lanes outside the middle range (NaN too) take e^0 there, keeping the rounding trick's range.
    const Doubles fromExp = tanhOfExp (expSmallRangeLanes<Doubles, Bits> (2.0 * lanes::select (middle, a, zero)));
    const Doubles t = lanes::select (lanes::lessForUnsigned<F> (a, tanhSeriesBelow), tanhSeries (a), lanes::select (middle, fromExp, one));
    const Doubles signed_ = (Doubles) (((Bits) t & ~signBit) | ((Bits) xd & signBit));
    return lanes::select (lanes::isNaN (x), x, __builtin_convertvector (signed_, F));
}

// cos x for 0 <= x <= pi in four lanes: sin (pi/2 - x) from its Taylor series to the 21st power
// (the next term is below 2e-18), within a few units in the last place of the exact cosine.
// Unlike tanh above it is not the library's own algorithm: where the library's bits matter, the
// caller bounds the difference (see cosDifferenceBound).
// T is lanes::Doubles4 or a wider vector, whose lanes each run the same operations.
template <typename T>
inline T cosUpToPi (T x) noexcept
{
    constexpr double halfPi = 1.57079632679489661923;
    const T y = halfPi - x;
    const T y2 = y * y;
    T p = y2 * (1.0 / 51090942171709440000.0) - 1.0 / 121645100408832000.0;
    p = p * y2 + 1.0 / 355687428096000.0;
    p = p * y2 - 1.0 / 1307674368000.0;
    p = p * y2 + 1.0 / 6227020800.0;
    p = p * y2 - 1.0 / 39916800.0;
    p = p * y2 + 1.0 / 362880.0;
    p = p * y2 - 1.0 / 5040.0;
    p = p * y2 + 1.0 / 120.0;
    p = p * y2 - 1.0 / 6.0;
    return y + (y * y2) * p;
}

// cosUpToPi and std::cos differ by no more than this anywhere in [0, pi] (the tests measure
// the largest difference, near 4e-16, on a dense grid).
constexpr double cosDifferenceBound = 1.0e-14;

// tanh of n floats, n a multiple of tanhLanes (in and out may be the same).
constexpr int tanhLanes = 16;

inline void tanhBlock (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; i += tanhLanes)
        lanes::store16 (out + i, tanh (lanes::load16 (in + i)));
}

} // namespace tw::fastmath
