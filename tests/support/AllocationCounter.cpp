/*
 * Replaces the global operator new and delete with versions that pass to malloc and free, and
 * counts the calls made while a scope is open on the calling thread. The constructor resets and
 * arms the thread-local state, the operators consult it through counts(), and the destructor
 * disarms it. The state is outside the object because the operators have no object to ask. Under
 * ThreadSanitizer the replacements are left out and isAvailable() says so.
 */
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include <execinfo.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KASMO_TESTS_UNDER_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
// Clang announces the sanitizer through __has_feature, GCC through this macro.
#define KASMO_TESTS_UNDER_THREAD_SANITIZER 1
#endif

namespace
{
thread_local bool counting = false;
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t freeCount = 0;
thread_local const AllocationCounter::CodeRange* ranges = nullptr;
thread_local int numRanges = 0;

/** Whether this call counts: always, or only with code from the range on
    the stack (looked at only while counting, so the cost stays there). */
bool counts() noexcept
{
    if (! counting)
        return false;

    if (ranges == nullptr)
        return true;

    // The unwinder may allocate itself: nothing is counted meanwhile.
    counting = false;
    // Only the 48 innermost frames are searched: code from a range further out does not make the
    // call count.
    void* frames[48];
    const auto depth = backtrace (frames, 48);
    counting = true;

    for (int i = 0; i < depth; ++i)
        for (int r = 0; r < numRanges; ++r)
        {
            const auto* frame = static_cast<const char*> (frames[i]);
            // The end is exclusive, so adjoining ranges do not overlap.
            if (frame >= static_cast<const char*> (ranges[r].start) && frame < static_cast<const char*> (ranges[r].end))
                return true;
        }

    return false;
}

[[maybe_unused]] void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
{
    if (counts())
        ++allocationCount;

    // malloc (0) may return null, which allocateOrThrow would take for a failure.
    if (size == 0)
        size = 1;

    // malloc already aligns this far, and the default of 0 comes this way too. A larger alignment,
    // such as 64, goes to posix_memalign.
    if (alignment <= alignof (std::max_align_t))
        return std::malloc (size);

    void* p = nullptr;
    return posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
}

[[maybe_unused]] void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
{
    if (auto* p = allocate (size, alignment))
        return p;
    throw std::bad_alloc();
}

[[maybe_unused]] void release (void* p) noexcept
{
    // Deleting null frees nothing, so it is not counted.
    if (p == nullptr)
        return;
    if (counts())
        ++freeCount;
    // free takes blocks from both malloc and posix_memalign, so every form of delete can share
    // this.
    std::free (p);
}
} // namespace

AllocationCounter::AllocationCounter()
    : AllocationCounter (nullptr, 0)
{
}

AllocationCounter::AllocationCounter (const CodeRange* codeRanges, int count)
{
    allocationCount = 0;
    freeCount = 0;
    ranges = codeRanges;
    numRanges = count;
    // Armed last, once the totals and ranges are set.
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
    ranges = nullptr;
    numRanges = 0;
}

// Both read the calling thread's totals, so ask on the thread that opened the scope.
std::int64_t AllocationCounter::allocations() const { return allocationCount; }
std::int64_t AllocationCounter::frees() const { return freeCount; }

#if KASMO_TESTS_UNDER_THREAD_SANITIZER
bool AllocationCounter::isAvailable()
{
    return false;
}
#else
bool AllocationCounter::isAvailable()
{
    return true;
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }

// Size and alignment are dropped throughout, as free needs neither.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
#endif
