#pragma once

#include <atomic>

namespace tw::isa
{

// The engine's hot per-block loops are compiled twice: for the x86-64 baseline every CPU runs,
// and for x86-64-v3 (AVX2, BMI1/2, F16C, MOVBE, LZCNT). dispatch() runs the newer code where the
// CPU has it. Both compute the same float operations in the same order (fused multiply-add stays
// off for every target), so they render the same bits; only the instructions differ.
enum class Level
{
    baseline,
    x86_64_v3,
};

// What this CPU (and its operating system, for the AVX registers) can run; detected once.
Level detected() noexcept;

// What dispatch() runs now: the detected level, or the baseline while a test asks for it.
Level active() noexcept;

// For tests and comparisons only: runs the baseline code even on a CPU that has more (true), or
// what the CPU has again (false). Not while another thread renders.
void forceBaseline (bool baseline) noexcept;

namespace detail
{
extern std::atomic<bool> newerCode;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TW_ISA_HAS_V3 1
// `flatten` inlines everything the kernel calls that can be inlined, so the loops inside it are
// compiled for the newer target too; calls into other files or libraries stay as they are.
template <typename Kernel>
[[gnu::target ("arch=x86-64-v3"), gnu::flatten]] void runNewer (Kernel& kernel)
{
    kernel();
}
#endif

template <typename Kernel>
[[gnu::flatten]] void runBaseline (Kernel& kernel)
{
    kernel();
}
} // namespace detail

// Runs kernel() (a lambda holding one block's loop) compiled for the best level this CPU has.
// Costs one relaxed atomic load per call: call it per block, never per sample.
template <typename Kernel>
inline void dispatch (Kernel&& kernel)
{
#if TW_ISA_HAS_V3
    if (detail::newerCode.load (std::memory_order_relaxed))
    {
        detail::runNewer (kernel);
        return;
    }
#endif
    detail::runBaseline (kernel);
}

} // namespace tw::isa
