#pragma once

// Watches the current thread for what a real-time path must never do, while a
// ScopedAllocationCounter is alive:
// - heap allocations: the test binary replaces malloc, calloc, realloc and the aligned
//   allocators (and so every operator new, JUCE's HeapBlock and std containers), forwarding to
//   the C library; in sanitizer builds, whose runtimes own malloc, it counts operator new only;
// - mutex locks: pthread_mutex_lock (std::mutex, juce::CriticalSection, JUCE's read-write
//   lock, the locks behind std::atomic_load on a shared_ptr), counted in every build but the
//   ThreadSanitizer one, whose runtime owns those functions.
// Any of them on a rendering path, however deep in a library, shows up here.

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
    std::size_t locks() const;

    // The bytes all those allocations asked for, added up (frees are not subtracted): a bound on
    // the peak that needs no size bookkeeping. In sanitizer builds operator new's only.
    std::size_t bytesAllocated() const;

    // Whether this build sees C-level allocations and locks, or only operator new.
    static bool countsMalloc();
    static bool countsLocks();

private:
    std::size_t startAllocations, startBytes, startLocks;
    bool wasArmed;
};

} // namespace tw::test
