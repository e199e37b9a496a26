#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <juce_core/juce_core.h>

// The real-time tests rely on this counter: make sure it sees what it claims to see, and only
// this thread's.
TEST (AllocationCounter, CountsThisThreadOnly)
{
    tw::test::ScopedAllocationCounter counter;
    auto p = std::make_unique<int[]> (64);
    p[0] = 1;
    EXPECT_EQ (counter.allocations(), 1u);

    const auto before = counter.allocations();
    std::thread ([] { auto q = std::make_unique<int> (3); (void) q; }).join();
    EXPECT_LE (counter.allocations() - before, 2u);   // std::thread's own state is made here
}

TEST (AllocationCounter, SeesCAllocationsAndLocksWhereTheBuildAllows)
{
    tw::test::ScopedAllocationCounter counter;

    juce::HeapBlock<float> block (256);   // JUCE's buffers come from malloc, not operator new
    block[0] = 1.0f;
    if (tw::test::ScopedAllocationCounter::countsMalloc())
    {
        EXPECT_EQ (counter.allocations(), 1u);
    }

    std::mutex m;
    { const std::lock_guard<std::mutex> g (m); }
    juce::CriticalSection cs;
    { const juce::ScopedLock g (cs); }
    if (tw::test::ScopedAllocationCounter::countsLocks())
    {
        EXPECT_EQ (counter.locks(), 2u);
    }
}
