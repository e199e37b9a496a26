#pragma once

#include <array>
#include <cstddef>

// The filters of HalfBandOversampler, for its block passes.
namespace tw::halfband
{

// One path: a cascade of first-order all-pass sections in JUCE's form (y = a x + s, s = x - a y).
template <int count>
struct AllpassChain
{
    std::array<float, count> a, s;

    float process (float x) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            const float y = a[(std::size_t) n] * x + s[(std::size_t) n];
            s[(std::size_t) n] = x - a[(std::size_t) n] * y;
            x = y;
        }
        return x;
    }
};

// Lane 0 carries the direct path, lane 1 the delayed one (lanes 2 and 3 idle at 0).
using Pair = float __attribute__ ((vector_size (16)));

// x through sections side by side in the lanes of a vector, each lane its own cascade of
// AllpassChain's sections (coefficients a, states s).
template <int count>
inline Pair throughSections (const Pair (&a)[count], Pair (&s)[count], Pair x) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const Pair y = a[n] * x + s[n];
        s[n] = x - a[n] * y;
        x = y;
    }
    return x;
}

// Both paths of a stage: their first sections side by side in lanes, each lane the same
// operations as one path's section; the direct path's extra sections (it may have more) follow
// on their own. The states are kept as JUCE keeps them: the direct path's, then the delayed one's.
template <int direct, int delayed>
struct TwoPaths
{
    static_assert (delayed <= direct);
    Pair a[delayed], s[delayed];
    AllpassChain<direct - delayed> directRest;

    TwoPaths (const float* coefficients, const float* states) noexcept
    {
        for (int n = 0; n < delayed; ++n)
        {
            a[n] = Pair { coefficients[n], coefficients[direct + n], 0.0f, 0.0f };
            s[n] = Pair { states[n], states[direct + n], 0.0f, 0.0f };
        }
        for (int n = 0; n < direct - delayed; ++n)
        {
            directRest.a[(std::size_t) n] = coefficients[delayed + n];
            directRest.s[(std::size_t) n] = states[delayed + n];
        }
    }

    Pair process (Pair x) noexcept
    {
        x = throughSections (a, s, x);
        x[0] = directRest.process (x[0]);
        return x;
    }

    // Back into JUCE's layout, then JUCE's flush after each pass: states within +-1e-8 become 0.
    void store (float* states) const noexcept
    {
        for (int n = 0; n < delayed; ++n)
        {
            states[n] = s[n][0];
            states[direct + n] = s[n][1];
        }
        for (int n = 0; n < direct - delayed; ++n)
            states[delayed + n] = directRest.s[(std::size_t) n];
        for (int n = 0; n < direct + delayed; ++n)
            if (! (states[n] < -1.0e-8f || states[n] > 1.0e-8f))
                states[n] = 0.0f;
    }
};

// The up stage's and the down stage's paths in the lanes of one vector, for a step that takes
// both stages one sample on: lanes 0 and 1 the up stage's direct and delayed paths, lanes 2 and
// 3 the down stage's, each lane its path's sections as TwoPaths runs them. The down stage has
// `delayed` sections in both paths, as the up stage's delayed path; the up stage's direct path's
// extra sections follow on their own in lane 0.
template <int upDirect, int delayed>
struct UpAndDownPaths
{
    Pair a[delayed], s[delayed];
    AllpassChain<upDirect - delayed> upRest;

    UpAndDownPaths (const TwoPaths<upDirect, delayed>& up, const TwoPaths<delayed, delayed>& down) noexcept
        : upRest (up.directRest)
    {
        for (int n = 0; n < delayed; ++n)
        {
            a[n] = __builtin_shufflevector (up.a[n], down.a[n], 0, 1, 4, 5);
            s[n] = __builtin_shufflevector (up.s[n], down.s[n], 0, 1, 4, 5);
        }
    }

    // The states back into the two stages' own paths.
    void split (TwoPaths<upDirect, delayed>& up, TwoPaths<delayed, delayed>& down) const noexcept
    {
        for (int n = 0; n < delayed; ++n)
        {
            up.s[n] = __builtin_shufflevector (s[n], up.s[n], 0, 1, 6, 7);
            down.s[n] = __builtin_shufflevector (s[n], down.s[n], 2, 3, 6, 7);
        }
        up.directRest = upRest;
    }

    Pair process (Pair x) noexcept
    {
        x = throughSections (a, s, x);
        x[0] = upRest.process (x[0]);
        return x;
    }
};

} // namespace tw::halfband
