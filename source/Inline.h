#pragma once

// The per-sample helpers must be inlined into the loops that call them, or a
// call per sample costs more than the arithmetic itself.
#if defined(__GNUC__) || defined(__clang__)
 #define KASMO_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define KASMO_INLINE __forceinline
#else
 #define KASMO_INLINE inline
#endif
