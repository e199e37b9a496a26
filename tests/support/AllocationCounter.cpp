/*
 * Counts the heap allocations and mutex locks of one thread by putting this binary's own
 * allocation and lock functions in front of the real ones. Each hook adds to thread-local tallies
 * while the thread is armed, then passes the request on. The tallies are never reset: a
 * ScopedAllocationCounter arms its thread, remembers the tallies it started from and reports the
 * difference, which lets scopes nest. The build decides which hooks exist, and countsMalloc and
 * countsLocks tell a test which ones it got.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define TW_SANITIZED 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define TW_SANITIZED 1
 #endif
#endif

#if defined (__SANITIZE_THREAD__)
 // Kept apart from TW_SANITIZED because an AddressSanitizer build still counts locks through the
 // hook below.
 #define TW_THREAD_SANITIZED 1
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define TW_THREAD_SANITIZED 1
 #endif
#endif

namespace
{
// Plain thread_locals of the executable need no allocation to exist, so the hooks below may
// touch them from inside malloc.
thread_local bool armed = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t bytesRequested = 0;
thread_local std::size_t lockCount = 0;

// Runs inside malloc, so it must not allocate itself or it would recurse. The request is noted
// before it is served, so one that fails counts too.
inline void noteAllocation (std::size_t size) noexcept
{
    if (armed)
    {
        ++allocationCount;
        bytesRequested += size;
    }
}

inline void noteLock() noexcept
{
    if (armed)
        ++lockCount;
}
} // namespace

//==================================================================================================
#if ! defined (TW_SANITIZED)
// glibc's own entry points, which its public malloc family forwards to.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);

extern "C" void* malloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation (n * size);
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    // Counts the whole new size, not the growth: going from 100 to 150 bytes adds 150, even if the
    // block stays where it is.
    noteAllocation (size);
    return __libc_realloc (p, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    // The alignment must be a multiple of the pointer size and have a single bit set. With 8-byte
    // pointers 24 passes the first test but fails the second, as 24 & 23 is 16. Errors go back as
    // the return value, and a rejected call leaves *out untouched.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22;   // EINVAL
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12;   // ENOMEM
}
#else
// The sanitizer runtimes own malloc; count at operator new instead. The storage still comes
// from their intercepted malloc and free, so they see every block.
namespace
{
void* allocate (std::size_t size)
{
    noteAllocation (size);
    // malloc may answer a zero size with null, which would look like exhaustion here, while
    // operator new must return a real pointer.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    noteAllocation (size);
    const auto alignment = static_cast<std::size_t> (align);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at 64 become
    // 163 / 64 * 64 = 128. The tally above keeps the 100 asked for.
    size = (size + alignment - 1) / alignment * alignment;
    if (auto* p = std::aligned_alloc (alignment, size == 0 ? alignment : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every form of delete can use plain free, since both helpers take their storage from the malloc
// family.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

//==================================================================================================
#if ! defined (TW_THREAD_SANITIZED)
// The C library's own pthread_mutex_lock, found behind this one on first use.
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Lock = int (*) (pthread_mutex_t*);
    // Constant-initialised, so the static needs no guard that could take a lock on the way in.
    // Threads racing through the first call just store the same pointer.
    static std::atomic<Lock> next { nullptr };

    auto real = next.load (std::memory_order_acquire);
    if (real == nullptr)
    {
        // RTLD_NEXT skips this definition; an ordinary lookup could find it again and recurse
        // without end.
        real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        next.store (real, std::memory_order_release);
    }

    noteLock();
    return real (m);
}
#endif

//==================================================================================================
namespace tw::test
{

ScopedAllocationCounter::ScopedAllocationCounter()
    : startAllocations (allocationCount), startBytes (bytesRequested), startLocks (lockCount), wasArmed (armed)
{
    armed = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // Restores the earlier state instead of clearing it, so an outer counter goes on counting
    // after an inner one ends.
    armed = wasArmed;
}

// Reads the calling thread's tallies, so ask on the thread that built the counter. A start of 40
// and a tally of 43 give 3.
std::size_t ScopedAllocationCounter::allocations() const { return allocationCount - startAllocations; }
std::size_t ScopedAllocationCounter::locks() const       { return lockCount - startLocks; }
std::size_t ScopedAllocationCounter::bytesAllocated() const { return bytesRequested - startBytes; }

bool ScopedAllocationCounter::countsMalloc()
{
   #if defined (TW_SANITIZED)
    return false;
   #else
    return true;
   #endif
}

// When this is false, locks() stays at zero whatever the thread does, so a zero proves nothing.
bool ScopedAllocationCounter::countsLocks()
{
   #if defined (TW_THREAD_SANITIZED)
    return false;
   #else
    return true;
   #endif
}

} // namespace tw::test
