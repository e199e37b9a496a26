#pragma once

// Counts heap allocations made by the current thread while a ScopedAllocationCounter is alive.
// The test binary replaces the global operator new/delete (AllocationCounter.cpp), so any
// allocation on a rendering path, however deep in a library, shows up here.

#include <cstddef>

namespace tw::test
{

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t allocations() const;

private:
    std::size_t startCount;
    bool wasArmed;
};

} // namespace tw::test
