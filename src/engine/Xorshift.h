#pragma once

#include <cstdint>

namespace tw
{

// One step of the 32-bit xorshift generator (shifts 13, 17, 5) that the voices' noise and the
// sequencer's humanise draw from. A zero state stays zero, so every seed is non-zero.
constexpr std::uint32_t xorshift32 (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

} // namespace tw
