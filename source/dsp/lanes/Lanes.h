#pragma once

#include "Inline.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#if ! (defined(__GNUC__) || defined(__clang__))
#error "The echo loop needs the vector extensions of GCC or Clang"
#endif

namespace kasmo
{

/**
    Four floats worked on together: the echo loop carries the left channel in
    lane 0 and the right channel in lane 1, so that one instruction steps both.

    Every operation is the lane-wise IEEE operation of the scalar code it
    replaces, so a lane gives exactly the result the scalar expression would.
    Built on the vector extensions of GCC and Clang, which map onto SSE on
    x86 and NEON on ARM. Safe on any thread.
*/
using Lanes = float __attribute__ ((vector_size (16)));

/** Lane-wise comparison results: all bits set where true. */
using LaneMask = std::int32_t __attribute__ ((vector_size (16)));

/** Two samples' Lanes side by side, for the arithmetic that does not depend
    on the sample before (a tanh, a sine): one instruction of the AVX loops,
    two of the baseline ones, lane by lane the same IEEE operations. */
using LanePair = float __attribute__ ((vector_size (32)));
using LanePairMask = std::int32_t __attribute__ ((vector_size (32)));

/** Four samples' Lanes side by side, or sixteen floats of a run: one
    instruction of the AVX-512 loops. Only code compiled for AVX-512 works
    on it (see Batch.h). */
using LaneQuad = float __attribute__ ((vector_size (64)));
using LaneQuadMask = std::int32_t __attribute__ ((vector_size (64)));

namespace lanes
{

KASMO_INLINE Lanes splat (float v) noexcept { return Lanes { v, v, v, v }; }

/** Where the mask is set, a; elsewhere b. */
KASMO_INLINE Lanes select (LaneMask mask, Lanes a, Lanes b) noexcept
{
    return (Lanes) ((mask & (LaneMask) a) | (~mask & (LaneMask) b));
}

/** The lane-wise smaller value, as (a < b ? a : b). */
KASMO_INLINE Lanes min (Lanes a, Lanes b) noexcept
{
#if defined(__SSE2__)
    return (Lanes) _mm_min_ps ((__m128) a, (__m128) b);
#else
    return select (a < b, a, b);
#endif
}

/** The lane-wise larger value, as (a > b ? a : b). */
KASMO_INLINE Lanes max (Lanes a, Lanes b) noexcept
{
#if defined(__SSE2__)
    return (Lanes) _mm_max_ps ((__m128) a, (__m128) b);
#else
    return select (a > b, a, b);
#endif
}

KASMO_INLINE Lanes abs (Lanes v) noexcept
{
    return (Lanes) ((LaneMask) v & 0x7fffffff);
}

/** The magnitude of magnitudeFrom with the sign of signFrom. */
KASMO_INLINE Lanes copysign (Lanes magnitudeFrom, Lanes signFrom) noexcept
{
    constexpr auto signBit = (std::int32_t) 0x80000000u;
    return (Lanes) (((LaneMask) magnitudeFrom & ~signBit) | ((LaneMask) signFrom & signBit));
}

/** Four floats from memory that need no particular alignment. */
KASMO_INLINE Lanes load (const float* source) noexcept
{
    Lanes v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

/** The two upper lanes moved down: { v[2], v[3], v[2], v[3] }. */
KASMO_INLINE Lanes upperHalf (Lanes v) noexcept
{
    return __builtin_shufflevector (v, v, 2, 3, 2, 3);
}

/** The lower halves of both: { a[0], a[1], b[0], b[1] }. */
KASMO_INLINE Lanes lowerHalves (Lanes a, Lanes b) noexcept
{
    return __builtin_shufflevector (a, b, 0, 1, 4, 5);
}

/** Lanes 0 and 1 of a, then lanes 2 and 3 of b. */
KASMO_INLINE Lanes lowerOfUpperOf (Lanes a, Lanes b) noexcept
{
    return __builtin_shufflevector (a, b, 0, 1, 6, 7);
}

/** Two samples' lanes in one pair: a in lanes 0 to 3, b in lanes 4 to 7. */
KASMO_INLINE LanePair pairOf (Lanes a, Lanes b) noexcept
{
    return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

/** The first sample's lanes of a pair. */
KASMO_INLINE Lanes firstOf (LanePair v) noexcept
{
    return __builtin_shufflevector (v, v, 0, 1, 2, 3);
}

/** The second sample's lanes of a pair. */
KASMO_INLINE Lanes secondOf (LanePair v) noexcept
{
    return __builtin_shufflevector (v, v, 4, 5, 6, 7);
}

// The same operations on pairs, written as the comparisons they stand for
// (which the compiler turns into single min and max instructions).
KASMO_INLINE LanePair select (LanePairMask mask, LanePair a, LanePair b) noexcept
{
    return (LanePair) ((mask & (LanePairMask) a) | (~mask & (LanePairMask) b));
}

KASMO_INLINE LanePair min (LanePair a, LanePair b) noexcept { return a < b ? a : b; }
KASMO_INLINE LanePair max (LanePair a, LanePair b) noexcept { return a > b ? a : b; }

KASMO_INLINE LanePair abs (LanePair v) noexcept
{
    return (LanePair) ((LanePairMask) v & 0x7fffffff);
}

KASMO_INLINE LanePair copysign (LanePair magnitudeFrom, LanePair signFrom) noexcept
{
    constexpr auto signBit = (std::int32_t) 0x80000000u;
    return (LanePair) (((LanePairMask) magnitudeFrom & ~signBit) | ((LanePairMask) signFrom & signBit));
}

KASMO_INLINE LaneQuad select (LaneQuadMask mask, LaneQuad a, LaneQuad b) noexcept
{
    return (LaneQuad) ((mask & (LaneQuadMask) a) | (~mask & (LaneQuadMask) b));
}

KASMO_INLINE LaneQuad min (LaneQuad a, LaneQuad b) noexcept { return a < b ? a : b; }
KASMO_INLINE LaneQuad max (LaneQuad a, LaneQuad b) noexcept { return a > b ? a : b; }

KASMO_INLINE LaneQuad abs (LaneQuad v) noexcept
{
    return (LaneQuad) ((LaneQuadMask) v & 0x7fffffff);
}

KASMO_INLINE LaneQuad copysign (LaneQuad magnitudeFrom, LaneQuad signFrom) noexcept
{
    constexpr auto signBit = (std::int32_t) 0x80000000u;
    return (LaneQuad) (((LaneQuadMask) magnitudeFrom & ~signBit) | ((LaneQuadMask) signFrom & signBit));
}

} // namespace lanes

/** The same operations on a single float, so that code written once as a
    template serves both a single channel and the lanes. */
namespace lanes
{

KASMO_INLINE float select (bool condition, float a, float b) noexcept { return condition ? a : b; }
KASMO_INLINE float min (float a, float b) noexcept { return a < b ? a : b; }
KASMO_INLINE float max (float a, float b) noexcept { return a > b ? a : b; }
KASMO_INLINE float abs (float v) noexcept { return std::abs (v); }
KASMO_INLINE float copysign (float magnitudeFrom, float signFrom) noexcept { return std::copysign (magnitudeFrom, signFrom); }

/** A constant of the given type: the value itself, or the value in every lane. */
template <typename T>
KASMO_INLINE T constant (float v) noexcept
{
    if constexpr (std::is_same_v<T, Lanes>)
        return splat (v);
    else if constexpr (std::is_same_v<T, LanePair>)
        return LanePair { v, v, v, v, v, v, v, v };
    else if constexpr (std::is_same_v<T, LaneQuad>)
        return LaneQuad { v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v };
    else
        return v;
}

} // namespace lanes

} // namespace kasmo
