#include "plugin/TriggerList.h"

#include <algorithm>

namespace tw
{

bool TriggerList::later (const Entry& a, const Entry& b) noexcept
{
    return a.trigger.offset != b.trigger.offset ? a.trigger.offset > b.trigger.offset : a.order > b.order;
}

void TriggerList::prepare (int capacity)
{
    maximum = std::max (1, capacity);
    entries.reserve ((size_t) maximum);
    sorted.reserve ((size_t) maximum);
    clear();
}

void TriggerList::clear() noexcept
{
    entries.clear();
    sorted.clear();
    added = 0;
    heapOrdered = false;
}

void TriggerList::add (const KickEngine::Trigger& trigger) noexcept
{
    const Entry entry { trigger, added++ };
    if ((int) entries.size() < maximum)
    {
        entries.push_back (entry);
        return;
    }

    // Full: keep the latest `maximum` triggers. A heap ordered by `later` holds the earliest
    // on top; a new trigger was added after every kept one, so it replaces the top unless it
    // lies earlier in the block.
    if (! heapOrdered)
    {
        std::make_heap (entries.begin(), entries.end(), later);
        heapOrdered = true;
    }
    if (trigger.offset < entries.front().trigger.offset)
        return;

    std::pop_heap (entries.begin(), entries.end(), later);
    entries.back() = entry;
    std::push_heap (entries.begin(), entries.end(), later);
}

std::span<const KickEngine::Trigger> TriggerList::playingOrder() noexcept
{
    // (offset, order) is unique, so the in-place introsort gives what a stable sort by offset
    // would, without the temporary buffer std::stable_sort may allocate.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return later (b, a); });
    heapOrdered = false;
    sorted.clear();
    for (const auto& e : entries)
        sorted.push_back (e.trigger);
    return sorted;
}

} // namespace tw
