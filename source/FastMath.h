#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The per-sample helpers must be inlined into the loops that call them, or a
// call per sample costs more than the arithmetic itself.
#if defined(__GNUC__) || defined(__clang__)
 #define KASMO_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define KASMO_INLINE __forceinline
#else
 #define KASMO_INLINE inline
#endif

namespace kasmo
{

/**
    Cheap replacements for std::sin and std::tanh on the per-sample paths.

    Both stay within 1e-6 of the exact functions over the ranges the engine
    feeds them (the tests check this); they are plain inline arithmetic that the
    compiler can keep in registers. Safe on any thread.
*/
namespace fast
{

/** sin (x) for |x| up to a few multiples of 2 pi; absolute error below 1e-6. */
KASMO_INLINE float sin (float x) noexcept
{
    constexpr float twoPi = 6.283185307179586f;
    constexpr float invTwoPi = 0.15915494309189535f;
    constexpr float pi = 3.141592653589793f;
    constexpr float halfPi = 1.5707963267948966f;

    // Reduce to [-pi, pi], then fold onto [-pi/2, pi/2] where the odd Taylor
    // series up to x^11 is accurate to about 6e-8.
    const auto turns = x * invTwoPi;
    x -= twoPi * (float) (int) (turns + std::copysign (0.5f, turns));
    const auto folded = std::copysign (pi, x) - x;
    // The fold is chosen with integer operations on the bit patterns (for
    // magnitudes their order as integers is their order as floats): with no
    // select between floats the compiler can run the sine on several samples
    // at a time. The result is the same as choosing with a comparison.
    const auto magnitude = std::abs (x);
    std::int32_t magnitudeBits, limitBits, xBits, foldedBits;
    std::memcpy (&magnitudeBits, &magnitude, sizeof (float));
    std::memcpy (&limitBits, &halfPi, sizeof (float));
    std::memcpy (&xBits, &x, sizeof (float));
    std::memcpy (&foldedBits, &folded, sizeof (float));
    const auto useFolded = -static_cast<std::int32_t> (magnitudeBits > limitBits);
    xBits = (xBits & ~useFolded) | (foldedBits & useFolded);
    std::memcpy (&x, &xBits, sizeof (float));

    const auto x2 = x * x;
    return x * (1.0f + x2 * (-1.6666667e-1f + x2 * (8.3333333e-3f + x2 * (-1.9841270e-4f + x2 * (2.7557319e-6f + x2 * -2.5052108e-8f)))));
}

/** tanh (x) for any finite x; absolute error below 1e-6 and |result| < 1. */
KASMO_INLINE float tanh (float x) noexcept
{
    // A 13/6 rational fit; beyond the clamp tanh is within 3e-7 of +-1.
    constexpr float limit = 7.90531110763549805f;
    x = x < -limit ? -limit : (x > limit ? limit : x);

    // Estrin's scheme: short dependency chains, so that the two channels'
    // evaluations overlap in the processor.
    const auto x2 = x * x;
    const auto x4 = x2 * x2;
    const auto x8 = x4 * x4;
    const auto e0 = 4.89352455891786e-03f + 6.37261928875436e-04f * x2;
    const auto e1 = 1.48572235717979e-05f + 5.12229709037114e-08f * x2;
    const auto e2 = -8.60467152213735e-11f + 2.00018790482477e-13f * x2;
    const auto e3 = -2.76076847742355e-16f;
    const auto p = x * ((e0 + e1 * x4) + (e2 + e3 * x4) * x8);
    const auto q = (4.89352518554385e-03f + 2.26843463243900e-03f * x2) + (1.18534705686654e-04f + 1.19825839466702e-06f * x2) * x4;

    // Kept strictly inside (-1, 1), so that a soft knee built on it never
    // reaches its asymptote in float; the cut costs at most 3e-7.
    constexpr float largest = 0.9999997f;
    const auto y = p / q;
    return y < -largest ? -largest : (y > largest ? largest : y);
}

} // namespace fast
} // namespace kasmo
