#pragma once

#include "Inline.h"
#include "Lanes.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kasmo
{

/**
    W consecutive floats of a run worked on together: W samples of one
    channel, or W / 2 samples of both channels side by side (left, right,
    left, right, ...). The echo loop does every part of its work that does
    not depend on the sample before (the wobble's sines, the delay reads, the
    saturators' tanh, the limiter) over such batches, as wide as the
    instruction set it is compiled for: 4 for the baseline, 8 for AVX, 16 for
    AVX-512. A batch of 4 is Lanes, of 8 a LanePair, of 16 a LaneQuad, and
    the lanes namespace's operations serve all three.

    Every operation is the lane-wise IEEE operation of the scalar code it
    replaces, so each lane gives exactly the scalar result whatever the
    width. Code that takes or returns batches wider than the baseline's is
    always inlined into a loop compiled for their instruction set: a call
    that passed them across functions compiled for different instruction
    sets would change the calling convention. Safe on any thread.
*/
template <int W>
struct BatchOf;

template <>
struct BatchOf<4>
{
    using Type = Lanes;
    using Mask = LaneMask;
};

template <>
struct BatchOf<8>
{
    using Type = LanePair;
    using Mask = LanePairMask;
};

template <>
struct BatchOf<16>
{
    using Type = LaneQuad;
    using Mask = LaneQuadMask;
};

template <int W>
using Batch = typename BatchOf<W>::Type;

/** The widest batch of any loop's version. */
constexpr int widestBatch = 16;

/** Lane-wise integers, and comparison results (all bits set where true). */
template <int W>
using BatchMask = typename BatchOf<W>::Mask;

namespace batch
{

/** W floats from memory that need no particular alignment. */
template <int W>
KASMO_INLINE Batch<W> load (const float* source) noexcept
{
    Batch<W> v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

template <int W>
KASMO_INLINE void store (float* destination, Batch<W> v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

namespace detail
{
template <typename V, typename T, int... index>
KASMO_INLINE V count (T first, std::integer_sequence<int, index...>) noexcept
{
    return V { (first + (T) index)... };
}

template <int W, int... index>
KASMO_INLINE Batch<W> interleaveLow (Batch<W> a, Batch<W> b, std::integer_sequence<int, index...>) noexcept
{
    return __builtin_shufflevector (a, b, ((index % 2) * W + index / 2)...);
}

template <int W, int... index>
KASMO_INLINE Batch<W> interleaveHigh (Batch<W> a, Batch<W> b, std::integer_sequence<int, index...>) noexcept
{
    return __builtin_shufflevector (a, b, ((index % 2) * W + W / 2 + index / 2)...);
}

template <int W, int... index>
KASMO_INLINE Batch<W> evens (Batch<W> a, Batch<W> b, std::integer_sequence<int, index...>) noexcept
{
    return __builtin_shufflevector (a, b, (2 * index)...);
}

template <int W, int... index>
KASMO_INLINE Batch<W> odds (Batch<W> a, Batch<W> b, std::integer_sequence<int, index...>) noexcept
{
    return __builtin_shufflevector (a, b, (2 * index + 1)...);
}

template <int W, int... index>
KASMO_INLINE Batch<W> followingPair (Batch<W> before, Batch<W> v, std::integer_sequence<int, index...>) noexcept
{
    return __builtin_shufflevector (before, v, (W - 2 + index)...);
}
} // namespace detail

/** The value in every lane. Written as a subtraction of nothing (exact for
    every float, -0 included), which compilers turn into one broadcast: a
    list of sixteen copies of a variable becomes sixteen inserts. */
template <int W>
KASMO_INLINE Batch<W> fill (float value) noexcept
{
    return value - Batch<W> {};
}

template <int W>
KASMO_INLINE BatchMask<W> fillInt (std::int32_t value) noexcept
{
    return value - BatchMask<W> {};
}

/** first, first + 1, ... first + W - 1. */
template <int W>
KASMO_INLINE Batch<W> countFrom (float first) noexcept
{
    return fill<W> (first) + detail::count<Batch<W>> (0.0f, std::make_integer_sequence<int, W>());
}

template <int W>
KASMO_INLINE BatchMask<W> countFromInt (std::int32_t first) noexcept
{
    return fillInt<W> (first) + detail::count<BatchMask<W>> (0, std::make_integer_sequence<int, W>());
}

/** Each lane as a float, as a static_cast of each would give. */
template <int W>
KASMO_INLINE Batch<W> toFloats (BatchMask<W> v) noexcept
{
    return __builtin_convertvector(v, Batch<W>);
}

/** Each lane rounded towards zero to an integer, as a static_cast of each
    would give. */
template <int W>
KASMO_INLINE BatchMask<W> truncated (Batch<W> v) noexcept
{
    return __builtin_convertvector(v, BatchMask<W>);
}

namespace detail
{
template <typename V, int... index>
KASMO_INLINE auto lowerHalf (V v, std::integer_sequence<int, index...>) noexcept
{
    return __builtin_shufflevector (v, v, index...);
}

template <typename V, int... index>
KASMO_INLINE auto upperHalf (V v, std::integer_sequence<int, index...>) noexcept
{
    return __builtin_shufflevector (v, v, ((int) sizeof...(index) + index)...);
}

/** Folds the halves of v together with fold until one lane is left. */
template <int W, typename V, typename Fold>
KASMO_INLINE float reduce (V v, Fold fold) noexcept
{
    if constexpr (W == 2)
    {
        return fold (v[0], v[1]);
    }
    else
    {
        const auto halves = std::make_integer_sequence<int, W / 2>();
        return reduce<W / 2> (fold (lowerHalf (v, halves), upperHalf (v, halves)), fold);
    }
}
} // namespace detail

/** The largest and the smallest lane, folding halves together. */
template <int W>
KASMO_INLINE float largestOf (Batch<W> v) noexcept
{
    return detail::reduce<W> (v, [] (auto a, auto b) KASMO_INLINE_LAMBDA { return a > b ? a : b; });
}

template <int W>
KASMO_INLINE float smallestOf (Batch<W> v) noexcept
{
    return detail::reduce<W> (v, [] (auto a, auto b) KASMO_INLINE_LAMBDA { return a < b ? a : b; });
}
/** The smallest of count floats (count at least 1). */
template <int W>
KASMO_INLINE float smallestOf (const float* values, int count) noexcept
{
    auto smallest = fill<W> (values[0]);
    int k = 0;
    for (; k + W <= count; k += W)
        smallest = lanes::min (smallest, load<W> (values + k));
    auto result = smallestOf<W> (smallest);
    for (; k < count; ++k)
        result = lanes::min (result, values[k]);
    return result;
}

/** The largest magnitude among count floats, and at least peak. */
template <int W>
KASMO_INLINE float peakOf (const float* samples, int count, float peak) noexcept
{
    auto loudest = fill<W> (peak);
    int k = 0;
    for (; k + W <= count; k += W)
        loudest = lanes::max (loudest, lanes::abs (load<W> (samples + k)));
    peak = largestOf<W> (loudest);
    for (; k < count; ++k)
        peak = lanes::max (peak, lanes::abs (samples[k]));
    return peak;
}
/** Two channels' runs of W / 2 samples each side by side, as the samples
    come: { a[0], b[0], a[1], b[1], ... } from the first halves; and from
    the second halves. */
template <int W>
KASMO_INLINE Batch<W> interleaveLow (Batch<W> a, Batch<W> b) noexcept
{
    return detail::interleaveLow<W> (a, b, std::make_integer_sequence<int, W>());
}

template <int W>
KASMO_INLINE Batch<W> interleaveHigh (Batch<W> a, Batch<W> b) noexcept
{
    return detail::interleaveHigh<W> (a, b, std::make_integer_sequence<int, W>());
}

/** The left channel of two batches of pairs (the even lanes of a, then of b),
    and the right channel (the odd lanes). */
template <int W>
KASMO_INLINE Batch<W> leftOfPairs (Batch<W> a, Batch<W> b) noexcept
{
    return detail::evens<W> (a, b, std::make_integer_sequence<int, W>());
}

template <int W>
KASMO_INLINE Batch<W> rightOfPairs (Batch<W> a, Batch<W> b) noexcept
{
    return detail::odds<W> (a, b, std::make_integer_sequence<int, W>());
}

/** A batch of pairs moved on by one pair, the last pair of before coming
    in first: each sample's neighbour before it. */
template <int W>
KASMO_INLINE Batch<W> pairsBefore (Batch<W> before, Batch<W> v) noexcept
{
    return detail::followingPair<W> (before, v, std::make_integer_sequence<int, W>());
}

/** count floats from source to destination (which do not overlap): a call of
    memcpy for long runs, a short loop for the few samples of a small host
    block, where the call would cost more than the copy. */
KASMO_INLINE void copyFloats (float* destination, const float* source, int count) noexcept
{
    constexpr int shortRun = 16;
    if (count >= shortRun)
    {
        std::memcpy (destination, source, (std::size_t) count * sizeof (float));
        return;
    }

    for (int i = 0; i < (count & (shortRun - 1)); ++i)
        destination[i] = source[i];
}

/** Sample k of an array of pairs (left, right, left, right, ...) in lanes 0
    and 1, the other two lanes 0. */
KASMO_INLINE Lanes pairAt (const float* pairs, int k) noexcept
{
#if defined(__SSE2__)
    // One 64-bit load that clears the upper lanes: filling half a vector in
    // memory and reading it whole would stall the load on the store.
    return (Lanes) _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pairs + 2 * k));
#else
    return Lanes { pairs[2 * k], pairs[2 * k + 1], 0.0f, 0.0f };
#endif
}

/** Lanes 0 and 1 into sample k of an array of pairs. */
KASMO_INLINE void putPair (float* pairs, int k, Lanes v) noexcept
{
    std::memcpy (pairs + 2 * k, &v, 2 * sizeof (float));
}

} // namespace batch

} // namespace kasmo
