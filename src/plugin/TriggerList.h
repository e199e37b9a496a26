#pragma once

#include "engine/KickEngine.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tw
{

// The kick triggers of one audio block, in storage sized once by prepare(): adding never
// allocates, however many notes a block carries. When the list is full, the earliest trigger
// of the block makes room for a later one. With one kick voice, each kick cuts the one before
// it, so the latest hits of a block are the ones a producer hears; an earlier one would be cut
// off at once.
class TriggerList
{
public:
    // The only call that allocates (when the capacity changes).
    void prepare (int capacity);

    void clear() noexcept;
    void add (const KickEngine::Trigger& trigger) noexcept;

    // The kept triggers in the order the engine plays them: by offset, equal offsets in the
    // order they were added. Valid until the next add() or clear().
    std::span<const KickEngine::Trigger> playingOrder() noexcept;

    int size() const noexcept     { return (int) entries.size(); }
    int capacity() const noexcept { return maximum; }

private:
    struct Entry
    {
        KickEngine::Trigger trigger;
        std::uint32_t order;   // when it was added: breaks ties between equal offsets
    };
    static bool later (const Entry& a, const Entry& b) noexcept;

    std::vector<Entry> entries;                 // a heap with the earliest on top once full
    std::vector<KickEngine::Trigger> sorted;    // what the engine reads
    int maximum = 0;
    std::uint32_t added = 0;
    bool heapOrdered = false;
};

} // namespace tw
