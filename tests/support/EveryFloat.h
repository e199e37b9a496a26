#pragma once

#include "support/BuildSpeed.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace tw::test
{

// The float bit patterns from begin up to (not including) end, or under the sanitizers and in
// unoptimised builds every stride-th one (a dense subset that still meets every exponent), split
// over a few threads. check (first, count, stride) tests the patterns first, first + stride, ...
// and returns how many failed; the total is returned.
template <typename Check>
std::uint64_t forFloatPatterns (std::uint64_t begin, std::uint64_t end, Check&& check)
{
    constexpr std::uint64_t stride = fullSpeedBuild ? 1 : 509;
    const std::uint64_t patterns = end - begin;
    const unsigned threads = std::clamp (std::thread::hardware_concurrency(), 1u, 8u);
    const std::uint64_t perThread = (patterns / stride + threads - 1) / threads;
    std::atomic<std::uint64_t> failures { 0 };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            const std::uint64_t first = t * perThread * stride;
            if (first >= patterns)
                return;
            const std::uint64_t count = std::min (perThread, (patterns - first + stride - 1) / stride);
            failures += check ((std::uint32_t) (begin + first), count, (std::uint32_t) stride);
        });
    for (auto& w : workers)
        w.join();
    return failures.load();
}

// Every float bit pattern (both signs, NaNs and infinities), as above.
template <typename Check>
std::uint64_t forEveryFloat (Check&& check)
{
    return forFloatPatterns (0, std::uint64_t { 1 } << 32, check);
}

} // namespace tw::test
