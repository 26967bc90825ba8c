#pragma once

#include "FastMath.h"

namespace kasmo
{

/**
    The soft limiter of the echo loop and the output stage: the identity up to
    a magnitude of 1, then a tanh knee that joins it with slope 1 and never
    reaches 1.5. Safe on any thread.
*/
KASMO_INLINE float softLimit (float y) noexcept
{
    const auto magnitude = lanes::abs (y);

    if (! (magnitude > 1.0f))
        return y;

    return lanes::copysign (1.0f + 0.5f * fast::tanh (2.0f * (magnitude - 1.0f)), y);
}

/** The same limiter on every lane, without a branch: the knee is worked out
    for all lanes and kept where the magnitude is above 1. */
KASMO_INLINE Lanes softLimit (Lanes y) noexcept
{
    const auto magnitude = lanes::abs (y);
    const auto knee = lanes::copysign (1.0f + 0.5f * fast::tanh (2.0f * (magnitude - 1.0f)), y);
    return lanes::select (magnitude > lanes::splat (1.0f), knee, y);
}

} // namespace kasmo
