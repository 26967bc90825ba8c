#pragma once

#include "Inline.h"

namespace kasmo
{

/** The instruction sets the engine's hot loops are compiled for, from the
    narrowest: x86-64's baseline (or whatever the target has), AVX (256-bit
    vectors) and AVX-512 (512-bit vectors, with its F, VL, DQ and BW parts).
    Every level gives the same output bit for bit. */
enum class VectorLevel
{
    baseline,
    avx,
    avx512
};

/**
    Which of the hot loops' versions run: the widest the processor has, up to
    a limit that the tests lower to run each version and compare them.

    Engines read this when they prepare, never on the audio thread's way
    through a block. Safe on any thread.
*/
struct WideVectors
{
    /** The widest level the loops may use on this machine, within the limit. */
    static VectorLevel widest() noexcept;

    /** Whether this processor has what a level needs. */
    static bool has (VectorLevel level) noexcept;

    /** Lets the loops prepared from now on use at most this level; the
        default is no limit. */
    static void limitTo (VectorLevel level) noexcept;

    /** The level's name, for test names and reports. */
    static const char* nameOf (VectorLevel level) noexcept;
};

} // namespace kasmo
