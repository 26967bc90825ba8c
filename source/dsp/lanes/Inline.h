#pragma once

// The per-sample helpers must be inlined into the loops that call them, or a
// call per sample costs more than the arithmetic itself.
// KASMO_INLINE_LAMBDA does the same for a lambda, written after its
// parameters; without it, a lambda inside a loop compiled for AVX is a
// function of its own, compiled for the baseline.
#if defined(__GNUC__) || defined(__clang__)
#define KASMO_INLINE inline __attribute__ ((always_inline))
#define KASMO_INLINE_LAMBDA __attribute__ ((always_inline))
#elif defined(_MSC_VER)
#define KASMO_INLINE __forceinline
#define KASMO_INLINE_LAMBDA
#else
#define KASMO_INLINE inline
#define KASMO_INLINE_LAMBDA
#endif

// The engine's hot loops are compiled twice on x86: for the baseline
// instruction set and, marked with this, for AVX. The arithmetic is the same
// IEEE arithmetic in both (AVX without fused multiply-adds), so the sound is
// the same bit for bit; only the encoding changes, and with it the number of
// instructions. kasmo::WideVectors chooses between them when preparing.
//
// The echo loop also has a version for AVX-512, marked with KASMO_WIDEST: the
// same IEEE arithmetic again, sixteen floats to an instruction. Only the
// functions marked with it may work on its 512-bit vectors, and they never
// pass them to or from a function compiled otherwise.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KASMO_WIDE_VECTORS 1
#define KASMO_WIDE __attribute__ ((target ("avx")))
#define KASMO_WIDEST __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw")))
#else
#define KASMO_WIDE_VECTORS 0
#define KASMO_WIDE
#define KASMO_WIDEST
#endif

// A wide loop clears the upper halves of the AVX registers before it returns.
// Code compiled for the baseline (the framework's, the host's) would otherwise
// run every SSE instruction with a false dependency on them, at a fraction of
// its speed; the compiler clears them itself on most paths, but not on all.
#if KASMO_WIDE_VECTORS
#define KASMO_LEAVE_WIDE() __builtin_ia32_vzeroupper()
#else
#define KASMO_LEAVE_WIDE()
#endif
