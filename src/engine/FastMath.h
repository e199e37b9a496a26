#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tw::fastmath
{

// e^y for 0 <= y <= 20 in double, to about one unit in the last place: y = k ln2 + r with
// |r| <= ln2 / 2, e^r from its Taylor series to r^12 (the next term is below 2e-16), then 2^k
// put into the exponent.
inline double expSmallRange (double y) noexcept
{
    constexpr double invLn2 = 1.4426950408889634074;
    constexpr double ln2Hi = 6.93147180369123816490e-01;   // ln 2 with its low bits cleared,
    constexpr double ln2Lo = 1.90821492927058770002e-10;   // so k * ln2Hi is exact
    const double k = std::nearbyint (y * invLn2);
    const double r = (y - k * ln2Hi) - k * ln2Lo;

    double p = 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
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
    p = p * r + 1.0;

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
    const double a = std::abs ((double) x);
    double t;
    if (a < 0.015625)
    {
        // Below 2^-6 the series to x^9 is exact to double precision; the exponential form
        // would lose digits to cancellation.
        const double a2 = a * a;
        t = a * (1.0 + a2 * (-1.0 / 3.0 + a2 * (2.0 / 15.0 + a2 * (-17.0 / 315.0 + a2 * (62.0 / 2835.0)))));
    }
    else if (a < 9.5)
    {
        const double e = expSmallRange (2.0 * a);
        t = (e - 1.0) / (e + 1.0);
    }
    else
    {
        t = 1.0;   // tanh rounds to 1 in float from about 9.01 on; NaN passes through below
    }
    if (x != x)
        return x;
    return (float) std::copysign (t, (double) x);
}

} // namespace tw::fastmath
