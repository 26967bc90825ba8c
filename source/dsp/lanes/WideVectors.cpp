/*
 * Chooses the vector level for the hot loops as the lower of two: what the processor supports,
 * detected once, and a process-wide limit that can change at any time.
 */
#include "WideVectors.h"

#include <atomic>

namespace kasmo
{

namespace
{
std::atomic<VectorLevel> limit { VectorLevel::avx512 };

VectorLevel processorLevel() noexcept
{
#if KASMO_WIDE_VECTORS
    static const auto level = [] {
        // The AVX-512 loops are compiled for all four parts, so a processor lacking one drops to
        // the AVX test.
        if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq")
            && __builtin_cpu_supports ("avx512bw"))
            return VectorLevel::avx512;

        return __builtin_cpu_supports ("avx") ? VectorLevel::avx : VectorLevel::baseline;
    }();
    return level;
#else
    return VectorLevel::baseline;
#endif
}
} // namespace

VectorLevel WideVectors::widest() noexcept
{
    const auto limited = limit.load();
    const auto here = processorLevel();
    // Relies on the enumerators running from narrowest to widest: a limit of avx on an AVX-512
    // processor gives avx.
    return limited < here ? limited : here;
}

// Ignores the limit, so lowering it does not change the answer.
bool WideVectors::has (VectorLevel level) noexcept { return level <= processorLevel(); }

void WideVectors::limitTo (VectorLevel level) noexcept { limit.store (level); }

const char* WideVectors::nameOf (VectorLevel level) noexcept
{
    switch (level)
    {
        case VectorLevel::baseline: return "Baseline";
        case VectorLevel::avx: return "Avx";
        case VectorLevel::avx512: return "Avx512";
    }
    return "";
}

} // namespace kasmo
