#include "WideVectors.h"

#include <atomic>

namespace kasmo
{

namespace
{
std::atomic<bool> allowed { true };

bool processorHasAvx() noexcept
{
#if KASMO_WIDE_VECTORS
    static const bool hasAvx = __builtin_cpu_supports ("avx");
    return hasAvx;
#else
    return false;
#endif
}
} // namespace

bool WideVectors::available() noexcept
{
    return allowed.load() && processorHasAvx();
}

void WideVectors::allow (bool shouldAllow) noexcept
{
    allowed.store (shouldAllow);
}

} // namespace kasmo
