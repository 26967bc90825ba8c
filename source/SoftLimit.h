#pragma once

#include "FastMath.h"

#include <cmath>

namespace kasmo
{

/**
    The soft limiter of the echo loop and the output stage: the identity up to
    a magnitude of 1, then a tanh knee that joins it with slope 1 and never
    reaches 1.5. Safe on any thread.
*/
KASMO_INLINE float softLimit (float y) noexcept
{
    const auto magnitude = std::abs (y);

    if (! (magnitude > 1.0f))
        return y;

    return std::copysign (1.0f + 0.5f * fast::tanh (2.0f * (magnitude - 1.0f)), y);
}

} // namespace kasmo
