#pragma once

#include "FastMath.h"

namespace kasmo
{

/**
    The soft limiter of the echo loop and the output stage: the identity up to
    a magnitude of 1, then a tanh knee that joins it with slope 1 and never
    reaches 1.5. Safe on any thread.

    The output stage limits one sample at a time with it; it is also the
    reference that the lane version and softLimitRun() must equal.
*/
KASMO_INLINE float softLimit (float y) noexcept
{
    const auto magnitude = lanes::abs (y);

    if (! (magnitude > 1.0f))
        return y;

    return lanes::copysign (1.0f + 0.5f * fast::tanh (2.0f * (magnitude - 1.0f)), y);
}

/** The same limiter on every lane (of Lanes or any wider batch), without a
    branch: the knee is worked out for all lanes and kept where the
    magnitude is above 1. */
template <typename T>
KASMO_INLINE T softLimit (T y) noexcept
{
    const auto magnitude = lanes::abs (y);
    const auto knee = lanes::copysign (1.0f + 0.5f * fast::tanh (2.0f * (magnitude - 1.0f)), y);
    return lanes::select (magnitude > lanes::constant<T> (1.0f), knee, y);
}

/** The limiter over a run of samples whose meaningful lanes are 0 and 1 (the
    two channels). Up to full scale it is the identity, so a run in which
    neither channel exceeds 1 is left as it is without working out the knee. */
KASMO_INLINE void softLimitRun (Lanes* samples, int count) noexcept
{
    auto loudest = Lanes {};
    for (int k = 0; k < count; ++k)
        loudest = lanes::max (loudest, lanes::abs (samples[k]));

    if (loudest[0] > 1.0f || loudest[1] > 1.0f)
        for (int k = 0; k < count; ++k)
            samples[k] = softLimit (samples[k]);
}

} // namespace kasmo
