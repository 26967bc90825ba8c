#pragma once

#include "Inline.h"

namespace kasmo
{

/**
    Whether the wide (AVX) versions of the hot loops run: the processor must
    have AVX, and nothing may have turned them off. Both versions give the
    same output bit for bit; the tests run each and compare.

    Engines read this when they prepare, never on the audio thread's way
    through a block. Safe on any thread.
*/
struct WideVectors
{
    /** True when the wide versions may run on this machine. */
    static bool available() noexcept;

    /** Lets the wide versions run (the default) or not, for the preparations
        that follow. */
    static void allow (bool shouldAllow) noexcept;
};

} // namespace kasmo
