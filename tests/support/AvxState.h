#pragma once

#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace testsupport
{

/** Whether the processor holds the upper halves of its AVX registers as in
    use (XINUSE, read with XGETBV 1), or nullopt where it cannot tell. Left in
    use by code that returns, they make every SSE instruction that follows
    wait on them: the host's, the framework's, other plug-ins'. */
inline std::optional<bool> avxUpperHalvesInUse() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count (0xd, 1, &eax, &ebx, &ecx, &edx) == 0 || (eax & 4u) == 0)
        return std::nullopt;
    unsigned low = 0, high = 0;
    asm volatile("xgetbv"
                 : "=a"(low), "=d"(high)
                 : "c"(1u));
    return (low & 4u) != 0;
#else
    return std::nullopt;
#endif
}

} // namespace testsupport
