#pragma once

#include "FastMath.h"

#include <array>
#include <type_traits>
#include <utility>

namespace kasmo
{

/**
    The "Warmth" saturator: one sample at a time at the oversampled rate, in
    one of its characters ("Tube", "Tape", "Iron", "BBD") and with an amount
    from 0 to 1. At amount 0 it passes its input through exactly; every
    nonlinearity has unity small-signal gain, so quiet signals keep their
    level.

    A plain value: the engine copies it whole to cross-fade a character change.
    prepare() runs in prepareToPlay; configure(), clearState() and the runs
    in lanes (processRun() and its kin) run on the audio thread and never
    allocate. process(), one float at a time, is the reference those runs
    are tested against bit for bit.
*/
struct Warmth
{
    /** The characters, numbered as the "character" parameter's choices. */
    enum Character
    {
        tube,
        tape,
        iron,
        bbd,
        /** How many there are: each table with a row per character has this many. */
        characterCount
    };

    /** The characters' names, as the window and hosts show them. */
    static constexpr std::array<const char*, characterCount> characterNames { "Tube", "Tape", "Iron", "BBD" };
    static_assert (characterNames.back() != nullptr, "a name for every character");

    /** The character a number from outside stands for: the nearest one. */
    static constexpr int characterFrom (int value) noexcept { return value < 0 ? 0 : (value < characterCount ? value : characterCount - 1); }

    /** Calls run with the character c as a constant of its type,
        std::integral_constant<int, c>, or returns otherwise() when c is no
        character: where a character chosen at run time meets the code
        compiled for each. */
    template <int first = 0, typename Run, typename Otherwise>
    KASMO_INLINE static decltype (auto) withCharacter (int c, Run&& run, Otherwise&& otherwise)
    {
        if constexpr (first < characterCount)
        {
            if (c == first)
                return run (std::integral_constant<int, first> {});

            return withCharacter<first + 1> (c, std::forward<Run> (run), std::forward<Otherwise> (otherwise));
        }
        else
        {
            return otherwise();
        }
    }

    /** Sets the fixed coefficients for the rate and clears the state. */
    void prepare (float newSampleRate) noexcept;

    /** Sets the amount-dependent coefficients of every character; the state
        is kept. Costs several exponentials: call per chunk or per control
        step only. */
    void configure (float amount, int newCharacter) noexcept;

    /** Zeroes the eleven filter memories. */
    void clearState() noexcept;

    /** The level compensation of the configured amount, for the callers. */
    float compensation() const noexcept { return 1.0f + (levelComp - 1.0f) * mix; }

    /** The level compensation a saturator configured for this amount would give. */
    static float compensationFor (float amount) noexcept;

    /** One sample through the configured character: the plain form, the
        reference of the runs in lanes (the tests and their reference loop
        use it; the engine runs processRun() and processRunBeside()). */
    KASMO_INLINE float process (float x) noexcept
    {
        return runWithConfigured (*this, x);
    }

    /** The eleven filter memories of a saturator, as floats or as lanes. */
    template <typename T>
    struct Memories
    {
        T dcX1 {}, dcY1 {}, ironLp {}, tapeOutLp {}, bbdInLp {}, bbdOutLp {}, tubeLp1 {}, tubeLp2 {}, tubeOutLp {}, z1 {}, z2 {};

        /** The memories of two saturators side by side, the first in lane 0
            and the second in lane 1. */
        static Memories of (const Warmth& first, const Warmth& second) noexcept
        {
            Memories m;
            visit (m, first, second, [] (T& lane, float a, float b) { lane = T { a, b, 0.0f, 0.0f }; });
            return m;
        }

        /** Hands the memories back: lane 0 to the first saturator and, if
            given, lane 1 to the second. */
        KASMO_INLINE void storeTo (Warmth& first, Warmth* second) const noexcept
        {
            Warmth unused;
            visit (*this, first, second != nullptr ? *second : unused, [] (const T& lane, float& a, float& b) {
                a = lane[0];
                b = lane[1];
            });
        }

    private:
        template <typename Self, typename W, typename Fn>
        static void visit (Self& m, W& first, W& second, Fn&& fn) noexcept
        {
            fn (m.dcX1, first.dcX1, second.dcX1);
            fn (m.dcY1, first.dcY1, second.dcY1);
            fn (m.ironLp, first.ironLp, second.ironLp);
            fn (m.tapeOutLp, first.tapeOutLp, second.tapeOutLp);
            fn (m.bbdInLp, first.bbdInLp, second.bbdInLp);
            fn (m.bbdOutLp, first.bbdOutLp, second.bbdOutLp);
            fn (m.tubeLp1, first.tubeLp1, second.tubeLp1);
            fn (m.tubeLp2, first.tubeLp2, second.tubeLp2);
            fn (m.tubeOutLp, first.tubeOutLp, second.tubeOutLp);
            fn (m.z1, first.z1, second.z1);
            fn (m.z2, first.z2, second.z2);
        }
    };

    /** A run of samples in lanes through the given character, which must be
        the configured one: out[k] is runWith<characterToRun> (m, in[k]), bit
        for bit, for k < count (in and out may be the same array). "Tube"
        and "Iron" work in two passes over the run (the band split, then the
        rest), so that the processor overlaps the samples' long chains of
        arithmetic instead of waiting on one sample at a time. */
    template <int characterToRun>
    KASMO_INLINE void processRun (Memories<Lanes>& m, const Lanes* in, Lanes* out, int count) const noexcept
    {
        if constexpr (splitsBands (characterToRun))
        {
            Lanes splits[passLength];

            for (int start = 0; start < count; start += passLength)
            {
                const auto length = count - start < passLength ? count - start : passLength;
                for (int k = 0; k < length; ++k)
                    splits[k] = bandSplit<characterToRun> (m, in[start + k]);
                finishRun<characterToRun> (m, in + start, splits, out + start, length);
            }
        }
        else
        {
            for (int k = 0; k < count; ++k)
                out[k] = runWith<characterToRun> (m, in[k]);
        }
    }

    /** The first half of "Tube" for one sample in lanes: the band split,
        which gives the arguments of the two bands' tanh (the high band's in
        lanes 0 and 1, the low band's in lanes 2 and 3). A caller can run it
        in a pass of its own with other work, then hand the arguments to
        tubeFinishRun(); together they give processRun<tube>() bit for bit. */
    KASMO_INLINE Lanes tubeArguments (Memories<Lanes>& m, Lanes x) const noexcept
    {
        const auto hp = x - onePole (m.tubeLp1, x, tubeLp1Coef);
        const auto hi = hp - onePole (m.tubeLp2, hp, tubeLp2Coef);
        const auto lo = x - hi;
        return lanes::lowerHalves (drive * hi + biasHigh, tubeLowBias + tubeLowDrive * lo);
    }

    /** The rest of "Tube" over a run, from its inputs and their
        tubeArguments(). The tanh of two samples goes through one evaluation,
        a pair of lanes. */
    KASMO_INLINE void tubeFinishRun (Memories<Lanes>& m, const Lanes* in, const Lanes* arguments, Lanes* out, int count) const noexcept
    {
        int k = 0;
        for (; k + 1 < count; k += 2)
        {
            const auto both = fast::tanh (lanes::pairOf (arguments[k], arguments[k + 1]));
            out[k] = tubeFinish (m, in[k], lanes::firstOf (both));
            out[k + 1] = tubeFinish (m, in[k + 1], lanes::secondOf (both));
        }

        if (k < count)
            out[k] = tubeFinish (m, in[k], fast::tanh (arguments[k]));
    }

    /** processRun() for the configured character, chosen once per run. */
    KASMO_INLINE void processRunConfigured (Memories<Lanes>& m, const Lanes* in, Lanes* out, int count) const noexcept
    {
        withCharacter (
            character, [&] (auto c) KASMO_INLINE_LAMBDA { processRun<decltype (c)::value> (m, in, out, count); },
            [&]() KASMO_INLINE_LAMBDA {
                for (int k = 0; k < count; ++k)
                    out[k] = in[k];
            });
    }

    /** This saturator's configured character and another's over the same
        run, as processRunConfigured() gives each of them bit for bit, during
        a cross-fade between characters (in must be neither out nor
        otherOut). The two saturators' recursions run beside each other, so
        that the processor overlaps their long chains of arithmetic: Tube's
        and Iron's band splits in one pass, two of Tape and BBD sample by
        sample; other pairs run one after the other. */
    KASMO_INLINE void processRunBeside (const Warmth& other, Memories<Lanes>& m, Memories<Lanes>& otherMemories,
                                        const Lanes* in, Lanes* out, Lanes* otherOut, int count) const noexcept
    {
        withCharacter (
            character,
            [&] (auto c) KASMO_INLINE_LAMBDA { processRunBeside<decltype (c)::value> (other, m, otherMemories, in, out, otherOut, count); },
            [&]() KASMO_INLINE_LAMBDA {
                processRunConfigured (m, in, out, count);
                other.processRunConfigured (otherMemories, in, otherOut, count);
            });
    }

    /** processRunBeside() for this saturator's character, which must be the
        configured one. */
    template <int characterToRun>
    KASMO_INLINE void processRunBeside (const Warmth& other, Memories<Lanes>& m, Memories<Lanes>& otherMemories,
                                        const Lanes* in, Lanes* out, Lanes* otherOut, int count) const noexcept
    {
        withCharacter (
            other.character,
            [&] (auto o) KASMO_INLINE_LAMBDA {
                processBeside<characterToRun, decltype (o)::value> (other, m, otherMemories, in, out, otherOut, count);
            },
            [&]() KASMO_INLINE_LAMBDA {
                processRun<characterToRun> (m, in, out, count);
                other.processRunConfigured (otherMemories, in, otherOut, count);
            });
    }

    /** One sample through the configured character, for a single float or
        for lanes, with this saturator's coefficients and the given memories
        (a Warmth's own, or Memories). */
    template <typename M, typename T>
    KASMO_INLINE T runWithConfigured (M& m, T x) const noexcept
    {
        return withCharacter (
            character, [&] (auto c) KASMO_INLINE_LAMBDA { return runWith<decltype (c)::value> (m, x); }, [&]() KASMO_INLINE_LAMBDA { return x; });
    }

    /** One sample through the given character, for a single float or for
        lanes, with this saturator's coefficients and the given memories. */
    template <int characterToRun, typename M, typename T>
    KASMO_INLINE T runWith (M& m, T x) const noexcept
    {
        T r;

        if constexpr (characterToRun == tube)
        {
            const T hp = x - onePole (m.tubeLp1, x, tubeLp1Coef);
            const T hi = hp - onePole (m.tubeLp2, hp, tubeLp2Coef);
            const T lo = x - hi;
            const T highTanh = fast::tanh (drive * hi + biasHigh);
            const T lowTanh = fast::tanh (tubeLowBias + tubeLowDrive * lo);
            const T high = makeup * (highTanh - tubeHighOffset) * tubeHighSlope;
            const T low = (lowTanh - tubeLowOffset) * tubeLowSlope;
            r = onePole (m.tubeOutLp, dcBlock (m, low + high), tubeOutLpCoef);
        }
        else if constexpr (characterToRun == tape)
        {
            // Head bump, transposed direct form II.
            const T y = b0 * x + m.z1;
            m.z1 = b1 * x - a1 * y + m.z2;
            m.z2 = b2 * x - a2 * y;
            r = onePole (m.tapeOutLp, fast::tanh (drive * y) * makeup, tapeOutLpCoef);
        }
        else if constexpr (characterToRun == iron)
        {
            return ironFrom (x, onePole (m.ironLp, x, ironLpCoef));
        }
        else
        {
            static_assert (characterToRun == bbd, "unknown character");
            const T band = onePole (m.bbdInLp, x, bbdInLpCoef);
            const T s = makeup * (fast::tanh (drive * band + bbdBias) - bbdOffset) * bbdSlope;
            r = onePole (m.bbdOutLp, dcBlock (m, s), bbdOutLpCoef);
        }

        return x + (r - x) * mix;
    }

    static constexpr float bbdBias = 0.08f;

    float sampleRate = 48000.0f;
    int character = 0;
    float drive = 1.0f;
    float makeup = 1.0f;
    float mix = 0.0f;
    float biasLow = 0.2f;
    float biasHigh = 0.2f;
    float levelComp = 1.0f;
    float dcX1 = 0.0f;
    float dcY1 = 0.0f;
    float dcCoef = 0.999f;
    float ironLp = 0.0f;
    float ironLpCoef = 0.0f;
    float tapeOutLp = 0.0f;
    float tapeOutLpCoef = 0.0f;
    float bbdInLp = 0.0f;
    float bbdInLpCoef = 0.0f;
    float bbdOutLp = 0.0f;
    float bbdOutLpCoef = 0.0f;
    float tubeLp1 = 0.0f;
    float tubeLp1Coef = 0.0f;
    float tubeLp2 = 0.0f;
    float tubeLp2Coef = 0.0f;
    float tubeOutLp = 0.0f;
    float tubeOutLpCoef = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    // Constants derived from the fields above by configure(), so that the
    // per-sample path does no divisions and no constant tanh: the biases'
    // offsets and the slopes that restore unity small-signal gain.
    float tubeHighOffset = 0.0f;
    float tubeHighSlope = 1.0f;
    float tubeLowBias = 0.0f;
    float tubeLowDrive = 1.0f;
    float tubeLowOffset = 0.0f;
    float tubeLowSlope = 1.0f;
    float ironLowDrive = 1.0f;
    float ironLowSlope = 1.0f;
    float ironHighDrive = 1.0f;
    float ironHighSlope = 1.0f;
    float bbdOffset = 0.0f;
    float bbdSlope = 1.0f;

    /** "Iron" of an input, from its low band, for a float or any width of
        lanes: all of it that does not depend on the sample before. */
    template <typename T>
    KASMO_INLINE T ironFrom (T x, T lowBand) const noexcept
    {
        const T hi = x - lowBand;
        const T v = lanes::min (lanes::max (ironLowDrive * lowBand, lanes::constant<T> (-1.5f)), lanes::constant<T> (1.5f));
        const T low = (v - (4.0f / 27.0f) * v * v * v) * ironLowSlope;
        const T high = fast::tanh (ironHighDrive * hi) * ironHighSlope;
        const T r = low + high;
        return x + (r - x) * mix;
    }

    /** The one-pole low-pass of every character's filters: steps state
        towards in and returns it. */
    template <typename T>
    KASMO_INLINE static T onePole (T& state, T in, float coef) noexcept
    {
        state = (state - in) * coef + in;
        return state;
    }

    /** The DC blocker of "Tube" and "BBD", with this saturator's
        coefficient and the given memories. */
    template <typename M, typename T>
    KASMO_INLINE T dcBlock (M& m, T s) const noexcept
    {
        const T out = s - m.dcX1 + dcCoef * m.dcY1;
        m.dcX1 = s;
        m.dcY1 = out;
        return out;
    }

private:
    /** Samples per pass of the characters that split their bands first. */
    static constexpr int passLength = 64;

    static constexpr bool splitsBands (int c) noexcept { return c == tube || c == iron; }

    /** The part of a band-splitting character that depends on the sample
        before: "Tube"'s tubeArguments(), "Iron"'s low band. */
    template <int characterToRun>
    KASMO_INLINE Lanes bandSplit (Memories<Lanes>& m, Lanes x) const noexcept
    {
        if constexpr (characterToRun == tube)
            return tubeArguments (m, x);
        else
            return onePole (m.ironLp, x, ironLpCoef);
    }

    /** The rest of a band-splitting character over a run, from the inputs
        and their bandSplit(). "Iron" shapes two samples at a time on a pair
        of lanes. */
    template <int characterToRun>
    KASMO_INLINE void finishRun (Memories<Lanes>& m, const Lanes* in, const Lanes* splits, Lanes* out, int count) const noexcept
    {
        if constexpr (characterToRun == tube)
        {
            tubeFinishRun (m, in, splits, out, count);
        }
        else
        {
            int k = 0;
            for (; k + 1 < count; k += 2)
            {
                const auto both = ironFrom (lanes::pairOf (in[k], in[k + 1]), lanes::pairOf (splits[k], splits[k + 1]));
                out[k] = lanes::firstOf (both);
                out[k + 1] = lanes::secondOf (both);
            }

            if (k < count)
                out[k] = ironFrom (in[k], splits[k]);
        }
    }

    /** The rest of "Tube" for one sample, from its input and the tanh of its arguments. */
    KASMO_INLINE Lanes tubeFinish (Memories<Lanes>& m, Lanes x, Lanes t) const noexcept
    {
        const auto high = makeup * (t - tubeHighOffset) * tubeHighSlope;
        const auto low = (lanes::upperHalf (t) - tubeLowOffset) * tubeLowSlope;
        const auto r = onePole (m.tubeOutLp, dcBlock (m, low + high), tubeOutLpCoef);
        return x + (r - x) * mix;
    }

    template <int first, int second>
    KASMO_INLINE void processBeside (const Warmth& other, Memories<Lanes>& m, Memories<Lanes>& otherMemories,
                                     const Lanes* in, Lanes* out, Lanes* otherOut, int count) const noexcept
    {
        if constexpr (splitsBands (first) && splitsBands (second))
        {
            Lanes splits[passLength], otherSplits[passLength];

            for (int start = 0; start < count; start += passLength)
            {
                const auto length = count - start < passLength ? count - start : passLength;
                for (int k = 0; k < length; ++k)
                {
                    splits[k] = bandSplit<first> (m, in[start + k]);
                    otherSplits[k] = other.bandSplit<second> (otherMemories, in[start + k]);
                }

                finishRun<first> (m, in + start, splits, out + start, length);
                other.finishRun<second> (otherMemories, in + start, otherSplits, otherOut + start, length);
            }
        }
        else if constexpr (splitsBands (first) || splitsBands (second))
        {
            processRun<first> (m, in, out, count);
            other.processRun<second> (otherMemories, in, otherOut, count);
        }
        else
        {
            for (int k = 0; k < count; ++k)
            {
                const auto x = in[k];
                out[k] = runWith<first> (m, x);
                otherOut[k] = other.runWith<second> (otherMemories, x);
            }
        }
    }
};

} // namespace kasmo
