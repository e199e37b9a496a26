#include "engine/VoiceTableExchange.h"

#include <algorithm>

namespace tw
{

VoiceTableExchange::~VoiceTableExchange()
{
    delete published.load();
}

const VoiceTable* VoiceTableExchange::find (const VoiceTableKey& key) noexcept
{
    if (held != nullptr && held->serves (key))
        return held;

    held = nullptr;
    if (VoiceTable* p = published.load(); p != nullptr)
    {
        inUse.store (p);
        // Still published after inUse names it: the builder cannot free it now.
        if (published.load() == p && p->serves (key))
        {
            held = p;
            return p;
        }
    }
    inUse.store (nullptr);
    post (key);
    return nullptr;
}

void VoiceTableExchange::post (const VoiceTableKey& key) noexcept
{
    if (anyPosted && posted == key)
        return;

    const auto sequence = requestSequence.load (std::memory_order_relaxed);
    requestSequence.store (sequence + 1, std::memory_order_relaxed);   // odd: being written
    std::atomic_thread_fence (std::memory_order_release);
    for (size_t w = 0; w < key.words.size(); ++w)
        requestWords[w].store (key.words[w], std::memory_order_relaxed);
    requestSequence.store (sequence + 2, std::memory_order_release);
    posted = key;
    anyPosted = true;
}

bool VoiceTableExchange::takeRequest (VoiceTableKey& key)
{
    // A writer never holds the counter odd for longer than a few stores; a handful of attempts
    // see it through, and a request missed here is seen at the next call.
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const auto before = requestSequence.load (std::memory_order_acquire);
        if (before == taken)
            return false;
        if ((before & 1u) != 0)
            continue;
        VoiceTableKey read;
        for (size_t w = 0; w < read.words.size(); ++w)
            read.words[w] = requestWords[w].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (requestSequence.load (std::memory_order_relaxed) != before)
            continue;
        taken = before;
        key = read;
        return true;
    }
    return false;
}

void VoiceTableExchange::returnRequest() noexcept
{
    // Odd, so no finished request's sequence: the one standing (even, and at least 2 once one
    // has been taken) is taken again.
    taken = 1;
}

void VoiceTableExchange::publish (std::unique_ptr<VoiceTable> table)
{
    if (VoiceTable* replaced = published.exchange (table.release()); replaced != nullptr)
        retired.emplace_back (replaced);
    releaseRetired();
}

void VoiceTableExchange::releaseRetired()
{
    const VoiceTable* reading = inUse.load();
    std::erase_if (retired, [reading] (const std::unique_ptr<VoiceTable>& t) { return t.get() != reading; });
}

bool VoiceTableExchange::publishes (const VoiceTableKey& key) const
{
    // Only the builder frees tables, so the published one stays valid while it looks.
    const VoiceTable* p = published.load();
    return p != nullptr && p->serves (key);
}

} // namespace tw
