#pragma once

#include "Batch.h"
#include "Warmth.h"

namespace kasmo
{

/**
    A character of Warmth taken apart into the steps the echo loop runs it in,
    so that only what depends on the sample before runs sample by sample:

    1. before(): per sample, the recursions in front of the nonlinearity (the
       band split, the head bump, the input low-pass), for both channels in
       lanes 0 and 1; hands on `handed` pairs per sample to shape().
    2. shape(): a batch of pairs at a time, everything that depends on no
       sample before: the tanh and the gains around it. For a character
       that is `final`, its result is the saturator's output already.
    3. after(): per sample, the recursions behind the nonlinearity (the DC
       blocker, the output low-pass).
    4. mixed(): a batch at a time, the blend with the input by the amount.

    Run over the same samples in that order, the steps give what
    Warmth::runWith() (and Warmth::process(), the plain reference) gives,
    bit for bit: each sample goes through the same IEEE operations in the
    same order, only the samples are taken in another order. The tests
    compare them. Audio thread; never allocates.
*/
template <int character>
struct WarmthStages;

/** What every character shares. */
struct WarmthStagesCommon
{
    using Memories = Warmth::Memories<Lanes>;

    /** The saturated signal r blended with the input x by the amount. */
    template <typename T>
    KASMO_INLINE static T mixed (const Warmth& w, T x, T r) noexcept
    {
        return x + (r - x) * w.mix;
    }
};

/** "Tube": the band split, then two tanh, the DC blocker and the output low-pass. */
template <>
struct WarmthStages<Warmth::tube> : WarmthStagesCommon
{
    /** The high band, and the low band. */
    static constexpr int handed = 2;
    static constexpr bool final = false;

    KASMO_INLINE static void before (const Warmth& w, Memories& m, Lanes x, float* const* out, int k) noexcept
    {
        const auto hp = x - Warmth::onePole (m.tubeLp1, x, w.tubeLp1Coef);
        const auto hi = hp - Warmth::onePole (m.tubeLp2, hp, w.tubeLp2Coef);
        batch::putPair (out[0], k, hi);
        batch::putPair (out[1], k, x - hi);
    }

    template <int W>
    KASMO_INLINE static Batch<W> shape (const Warmth& w, const float* const* in, const float*, int offset) noexcept
    {
        const auto hi = batch::load<W> (in[0] + offset);
        const auto lo = batch::load<W> (in[1] + offset);
        const auto highTanh = fast::tanh (w.drive * hi + w.biasHigh);
        const auto lowTanh = fast::tanh (w.tubeLowBias + w.tubeLowDrive * lo);
        const auto high = w.makeup * (highTanh - w.tubeHighOffset) * w.tubeHighSlope;
        const auto low = (lowTanh - w.tubeLowOffset) * w.tubeLowSlope;
        return low + high;
    }

    KASMO_INLINE static Lanes after (const Warmth& w, Memories& m, Lanes s) noexcept
    {
        return Warmth::onePole (m.tubeOutLp, w.dcBlock (m, s), w.tubeOutLpCoef);
    }
};

/** "Tape": the head bump, then a tanh and the output low-pass. */
template <>
struct WarmthStages<Warmth::tape> : WarmthStagesCommon
{
    /** The head bump's output. */
    static constexpr int handed = 1;
    static constexpr bool final = false;

    KASMO_INLINE static void before (const Warmth& w, Memories& m, Lanes x, float* const* out, int k) noexcept
    {
        // Transposed direct form II.
        const auto y = w.b0 * x + m.z1;
        m.z1 = w.b1 * x - w.a1 * y + m.z2;
        m.z2 = w.b2 * x - w.a2 * y;
        batch::putPair (out[0], k, y);
    }

    template <int W>
    KASMO_INLINE static Batch<W> shape (const Warmth& w, const float* const* in, const float*, int offset) noexcept
    {
        return fast::tanh (w.drive * batch::load<W> (in[0] + offset)) * w.makeup;
    }

    KASMO_INLINE static Lanes after (const Warmth& w, Memories& m, Lanes s) noexcept
    {
        return Warmth::onePole (m.tapeOutLp, s, w.tapeOutLpCoef);
    }
};

/** "Iron": the band split, then the rest at once. */
template <>
struct WarmthStages<Warmth::iron> : WarmthStagesCommon
{
    /** The low band. */
    static constexpr int handed = 1;
    static constexpr bool final = true;

    KASMO_INLINE static void before (const Warmth& w, Memories& m, Lanes x, float* const* out, int k) noexcept
    {
        batch::putPair (out[0], k, Warmth::onePole (m.ironLp, x, w.ironLpCoef));
    }

    template <int W>
    KASMO_INLINE static Batch<W> shape (const Warmth& w, const float* const* in, const float* x, int offset) noexcept
    {
        return w.ironFrom (batch::load<W> (x + offset), batch::load<W> (in[0] + offset));
    }

    KASMO_INLINE static Lanes after (const Warmth&, Memories&, Lanes s) noexcept { return s; }
};

/** "BBD": the input low-pass, then a biased tanh, the DC blocker and the output low-pass. */
template <>
struct WarmthStages<Warmth::bbd> : WarmthStagesCommon
{
    /** The input low-pass's output. */
    static constexpr int handed = 1;
    static constexpr bool final = false;

    KASMO_INLINE static void before (const Warmth& w, Memories& m, Lanes x, float* const* out, int k) noexcept
    {
        batch::putPair (out[0], k, Warmth::onePole (m.bbdInLp, x, w.bbdInLpCoef));
    }

    template <int W>
    KASMO_INLINE static Batch<W> shape (const Warmth& w, const float* const* in, const float*, int offset) noexcept
    {
        const auto band = batch::load<W> (in[0] + offset);
        return w.makeup * (fast::tanh (w.drive * band + Warmth::bbdBias) - w.bbdOffset) * w.bbdSlope;
    }

    KASMO_INLINE static Lanes after (const Warmth& w, Memories& m, Lanes s) noexcept
    {
        return Warmth::onePole (m.bbdOutLp, w.dcBlock (m, s), w.bbdOutLpCoef);
    }
};

} // namespace kasmo
