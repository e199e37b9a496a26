#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

// The real-time tests rely on this counter: make sure it sees allocations, and only this thread's.
TEST (AllocationCounter, CountsThisThreadOnly)
{
    tw::test::ScopedAllocationCounter counter;
    auto p = std::make_unique<int[]> (64);
    p[0] = 1;
    EXPECT_EQ (counter.allocations(), 1u);

    std::size_t before = counter.allocations();
    std::thread ([] { auto q = std::make_unique<int> (3); (void) q; }).join();
    EXPECT_LE (counter.allocations() - before, 1u);   // std::thread's own state may be made here
}
