// The audio thread's trigger list: a fixed capacity, and beyond it the latest hits of the block.

#include "plugin/TriggerList.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

using tw::TriggerList;

// Each trigger is (offset, note): the note tells equal offsets apart.
using Added = std::vector<std::pair<int, int>>;

// Flattens what playingOrder() returns into pairs that EXPECT_EQ can compare. The middle value
// given to add() is left out, so these tests don't check it.
Added kept (TriggerList& list)
{
    Added out;
    for (const auto& t : list.playingOrder())
        out.push_back ({ t.offset, t.note });
    return out;
}

TEST (TriggerList, KeepsTheLatestHitsInPlayingOrder)
{
    struct Case
    {
        const char* name;
        Added added;
        Added expected;
    };
    const Case cases[] = {
        { "within capacity: sorted, ties in the order added", { { 5, 1 }, { 0, 2 }, { 5, 3 }, { 2, 4 } },
          { { 0, 2 }, { 2, 4 }, { 5, 1 }, { 5, 3 } } },
        { "in time order: the first ones make room", { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 6 } },
          { { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 6 } } },
        { "a late arrival earlier than all kept is dropped", { { 6, 1 }, { 7, 2 }, { 8, 3 }, { 9, 4 }, { 1, 5 } },
          { { 6, 1 }, { 7, 2 }, { 8, 3 }, { 9, 4 } } },
        { "out of order, as sequencer steps and MIDI come", { { 9, 1 }, { 3, 2 }, { 7, 3 }, { 1, 4 }, { 5, 5 }, { 8, 6 }, { 2, 7 } },
          { { 5, 5 }, { 7, 3 }, { 8, 6 }, { 9, 1 } } },
        { "all at one offset: the last ones added", { { 4, 1 }, { 4, 2 }, { 4, 3 }, { 4, 4 }, { 4, 5 }, { 4, 6 } },
          { { 4, 3 }, { 4, 4 }, { 4, 5 }, { 4, 6 } } },
        { "a tie with the earliest kept displaces it", { { 3, 1 }, { 5, 2 }, { 6, 3 }, { 7, 4 }, { 3, 5 } },
          { { 3, 5 }, { 5, 2 }, { 6, 3 }, { 7, 4 } } },
    };

    // One list serves every case, so a trigger or tie order surviving clear() would show up in the
    // next case.
    TriggerList list;
    // Called once, outside the counted scope: storage may be set up here, but not later in add()
    // or playingOrder().
    list.prepare (4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        list.clear();
        {
            // The inner block ends the counting before kept() runs, because kept() allocates a
            // vector of its own.
            tw::test::ScopedAllocationCounter counter;
            for (auto [offset, note] : c.added)
                list.add ({ offset, 1.0f, note });
            (void) list.playingOrder();
            EXPECT_EQ (counter.allocations(), 0u);
        }
        // Second playingOrder() call since the adds, so reading twice must give the same order.
        EXPECT_EQ (kept (list), c.expected);
    }
}

TEST (TriggerList, AddsAfterReadingAndAcrossBlocks)
{
    TriggerList list;
    list.prepare (3);
    for (int k = 0; k < 5; ++k)
        list.add ({ k, 1.0f, k });
    // Five hits at offsets 0 to 4 go into room for three, so 0 and 1 give way.
    EXPECT_EQ (kept (list), (Added { { 2, 2 }, { 3, 3 }, { 4, 4 } }));

    // Reading leaves a full list that still keeps the latest.
    list.add ({ 9, 1.0f, 9 });
    // The full list held 2, 3 and 4; adding 9 pushes out 2, the earliest.
    EXPECT_EQ (kept (list), (Added { { 3, 3 }, { 4, 4 }, { 9, 9 } }));

    // A new block starts empty, ties ordered afresh.
    list.clear();
    list.add ({ 1, 1.0f, 20 });
    list.add ({ 1, 1.0f, 21 });
    EXPECT_EQ (kept (list), (Added { { 1, 20 }, { 1, 21 } }));
    // Neither overflowing nor clear() changes the capacity set by prepare().
    EXPECT_EQ (list.capacity(), 3);
}

} // namespace
