#pragma once

#include "Inline.h"
#include "Lanes.h"

namespace kasmo
{

/**
    Cheap replacements for std::sin and std::tanh on the per-sample paths, for
    a single float or for the lanes of the echo loop (the same arithmetic, so
    a lane gives exactly the single-float result).

    Both stay within 1e-6 of the exact functions over the ranges the engine
    feeds them (the tests check this); they are plain branch-free arithmetic
    that the compiler can keep in registers. Safe on any thread.
*/
namespace fast
{

/** sin (x) for x in [-pi, pi]: folded onto [-pi/2, pi/2], where the odd
    Taylor series up to x^11 is accurate to about 6e-8. */
template <typename T>
KASMO_INLINE T sinWithinHalfTurn (T x) noexcept
{
    using lanes::constant;
    constexpr float pi = 3.141592653589793f;
    constexpr float halfPi = 1.5707963267948966f;

    const T folded = lanes::copysign (constant<T> (pi), x) - x;
    x = lanes::select (lanes::abs (x) > constant<T> (halfPi), folded, x);

    // Estrin's scheme: short dependency chains, so that consecutive
    // evaluations overlap in the processor.
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T x8 = x4 * x4;
    const T a = 1.0f + -1.6666667e-1f * x2;
    const T b = 8.3333333e-3f + -1.9841270e-4f * x2;
    const T c = 2.7557319e-6f + -2.5052108e-8f * x2;
    return x * ((a + b * x4) + c * x8);
}

/** sin (phase) for a phase in [0, 2 pi], such as an oscillator's that is
    wrapped by whole turns: cheaper than sin() because it needs no reduction;
    absolute error below 1e-6. */
template <typename T>
KASMO_INLINE T sinOfPhase (T phase) noexcept
{
    constexpr float pi = 3.141592653589793f;
    return sinWithinHalfTurn (pi - phase);
}

/** tanh (x) for any finite x; absolute error below 1e-6 and |result| < 1. */
template <typename T>
KASMO_INLINE T tanh (T x) noexcept
{
    using lanes::constant;

    // A 13/6 rational fit; beyond the clamp tanh is within 3e-7 of +-1.
    constexpr float limit = 7.90531110763549805f;
    x = lanes::min (lanes::max (x, constant<T> (-limit)), constant<T> (limit));

    // Estrin's scheme: short dependency chains, so that consecutive
    // evaluations overlap in the processor.
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T x8 = x4 * x4;
    const T e0 = 4.89352455891786e-03f + 6.37261928875436e-04f * x2;
    const T e1 = 1.48572235717979e-05f + 5.12229709037114e-08f * x2;
    const T e2 = -8.60467152213735e-11f + 2.00018790482477e-13f * x2;
    const float e3 = -2.76076847742355e-16f;
    const T p = x * ((e0 + e1 * x4) + (e2 + e3 * x4) * x8);
    const T q = (4.89352518554385e-03f + 2.26843463243900e-03f * x2) + (1.18534705686654e-04f + 1.19825839466702e-06f * x2) * x4;

    // Kept strictly inside (-1, 1), so that a soft knee built on it never
    // reaches its asymptote in float; the cut costs at most 3e-7.
    constexpr float largest = 0.9999997f;
    return lanes::min (lanes::max (p / q, constant<T> (-largest)), constant<T> (largest));
}

} // namespace fast
} // namespace kasmo
