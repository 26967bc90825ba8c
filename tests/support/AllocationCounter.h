#pragma once

#include <cstdint>

/**
    Counts heap allocations and frees made by the current thread while a
    counting scope is open. The test binary replaces the global operator new
    and delete to feed it; everything outside a scope is not counted.
*/
class AllocationCounter
{
public:
    /** Opens a counting scope on this thread. Scopes do not nest. */
    AllocationCounter();

    /** A stretch of machine code in memory. */
    struct CodeRange
    {
        const void* start = nullptr;
        const void* end = nullptr;
    };

    /** The same, counting only the allocations and frees with code from one
        of the given ranges on the calling stack: a host's test counts what a
        plug-in does, not what the hosting layer around it does. The ranges
        must outlive the scope. */
    AllocationCounter (const CodeRange* ranges, int numRanges);

    ~AllocationCounter();

    std::int64_t allocations() const;
    std::int64_t frees() const;

    /** False in a ThreadSanitizer build, whose runtime brings its own
        operator new and delete: nothing is counted there. */
    static bool isAvailable();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
