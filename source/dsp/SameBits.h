#pragma once

#include <cstdint>
#include <cstring>

namespace kasmo
{

/** Whether two floats are the same bits. The engine's set-ups (coefficients,
    gains) are pure functions of their inputs: the same bits in give the same
    results bit for bit, which == alone does not promise, as it takes 0 for
    -0 and no NaN for itself. Any thread. */
inline bool sameBits (float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

} // namespace kasmo
