#pragma once

#include "engine/VoiceTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tw
{

// Hands voice tables from the thread that renders them (the builder) to the thread that plays
// them (the rendering thread), without a lock or an allocation on the rendering side.
//
// - Request. The rendering thread asks for the key of the sound it plays by writing it as words
//   under a sequence counter (odd while it writes); the builder reads the words and takes them
//   only when the counter was even and unchanged around the read.
// - Publication. The builder publishes each finished table through one atomic pointer. The
//   rendering thread keeps a table it plays in `inUse` (a hazard pointer): it stores the
//   published pointer there, then checks that the pointer is still the published one before it
//   reads the table. Both are sequentially consistent, as is the builder's exchange and its
//   later look at `inUse`, so a replaced table the rendering thread may still read is never freed.
// - Retirement. Replaced tables wait, on the builder's side, until `inUse` no longer names them;
//   every later publication or releaseRetired() frees those that are free. The rendering thread
//   never frees a table.
// One rendering thread and one builder thread at a time (they may be the same thread).
class VoiceTableExchange
{
public:
    VoiceTableExchange() = default;
    ~VoiceTableExchange();   // no thread may use it any more
    VoiceTableExchange (const VoiceTableExchange&) = delete;
    VoiceTableExchange& operator= (const VoiceTableExchange&) = delete;

    // Rendering thread: the table for exactly this key, or null after asking for it. Lock-free,
    // allocates nothing. The table stays valid until the next call.
    const VoiceTable* find (const VoiceTableKey& key) noexcept;

    // Builder: a key asked for that is not served yet, if there is one.
    bool takeRequest (VoiceTableKey& key);
    // Builder: the request last taken was not served (its table was cancelled halfway): the next
    // takeRequest takes it again, unless the rendering thread has asked for another since.
    void returnRequest() noexcept;
    // Builder: publishes a table (replacing the last one) and frees the replaced ones no longer read.
    void publish (std::unique_ptr<VoiceTable> table);
    void releaseRetired();
    // Builder: the published table serves this key.
    bool publishes (const VoiceTableKey& key) const;

private:
    void post (const VoiceTableKey& key) noexcept;

    // The request: written by the rendering thread only.
    std::atomic<std::uint32_t> requestSequence { 0 };
    std::array<std::atomic<std::uint32_t>, VoiceTableKey::numWords> requestWords {};
    VoiceTableKey posted;          // rendering thread: the last key asked for
    bool anyPosted = false;
    std::uint32_t taken = 0;       // builder: the sequence of the last request taken

    std::atomic<VoiceTable*> published { nullptr };
    std::atomic<const VoiceTable*> inUse { nullptr };
    const VoiceTable* held = nullptr;                   // rendering thread: what inUse names
    std::vector<std::unique_ptr<VoiceTable>> retired;   // builder only
};

} // namespace tw
