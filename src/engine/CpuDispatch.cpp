/*
 * Finds out once whether the processor and operating system can run the x86-64-v3 code, and keeps
 * the choice in the flag that dispatch() reads. The flag starts from detected(); forceBaseline()
 * can lower it and restore it, and active() reports it.
 */
#include "engine/CpuDispatch.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tw::isa
{
namespace
{

#if defined(__x86_64__)
bool cpuHasV3() noexcept
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (! __get_cpuid (1, &a, &b, &c, &d))
        return false;
    const bool fma = (c >> 12) & 1, movbe = (c >> 22) & 1, osxsave = (c >> 27) & 1, avx = (c >> 28) & 1,
               f16c = (c >> 29) & 1;
    if (! (fma && movbe && osxsave && avx && f16c))
        return false;

    // The operating system must save the SSE and AVX registers across task switches.
    unsigned xcr0Low = 0, xcr0High = 0;
    // xgetbv is an illegal instruction unless osxsave is set, so the check above must come first.
    __asm__ volatile ("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    // Bit 1 stands for SSE state and bit 2 for AVX: 7 passes, 3 doesn't.
    if ((xcr0Low & 0x6u) != 0x6u)
        return false;

    if (! __get_cpuid_count (7, 0, &a, &b, &c, &d))
        return false;
    const bool bmi1 = (b >> 3) & 1, avx2 = (b >> 5) & 1, bmi2 = (b >> 8) & 1;
    if (! (bmi1 && avx2 && bmi2))
        return false;

    if (! __get_cpuid (0x80000001u, &a, &b, &c, &d))
        return false;
    const bool lzcnt = (c >> 5) & 1;
    return lzcnt;
}
#else
bool cpuHasV3() noexcept { return false; }
#endif

} // namespace

Level detected() noexcept
{
    static const Level level = cpuHasV3() ? Level::x86_64_v3 : Level::baseline;
    return level;
}

namespace detail
{
std::atomic<bool> newerCode { detected() == Level::x86_64_v3 };
}

Level active() noexcept
{
    // Relaxed is enough, as the flag guards no other data.
    return detail::newerCode.load (std::memory_order_relaxed) ? Level::x86_64_v3 : Level::baseline;
}

void forceBaseline (bool baseline) noexcept
{
    // Passing false never selects code the processor lacks.
    detail::newerCode.store (! baseline && detected() == Level::x86_64_v3, std::memory_order_relaxed);
}

} // namespace tw::isa
