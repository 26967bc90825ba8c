#pragma once

#include "FastMath.h"

namespace kasmo
{

/**
    The "Warmth" saturator: one sample at a time at the oversampled rate, with
    four characters (0 "Tube", 1 "Tape", 2 "Iron", 3 "BBD") and an amount from
    0 to 1. At amount 0 it passes its input through exactly; every nonlinearity
    has unity small-signal gain, so quiet signals keep their level.

    A plain value: the engine copies it whole to cross-fade a character change.
    prepare() runs in prepareToPlay; configure(), clearState() and process()
    run on the audio thread and never allocate.
*/
struct Warmth
{
    enum Character
    {
        tube = 0,
        tape = 1,
        iron = 2,
        bbd = 3
    };

    /** Sets the fixed coefficients for the rate and clears the state. */
    void prepare (float newSampleRate) noexcept;

    /** Sets the amount-dependent coefficients for all four characters; the
        state is kept. Costs several exponentials: call per chunk or per
        control step only. */
    void configure (float amount, int newCharacter) noexcept;

    /** Zeroes the eleven filter memories. */
    void clearState() noexcept;

    /** The level compensation of the configured amount, for the callers. */
    float compensation() const noexcept { return 1.0f + (levelComp - 1.0f) * mix; }

    /** The level compensation a saturator configured for this amount would give. */
    static float compensationFor (float amount) noexcept;

    /** One sample through the configured character. */
    KASMO_INLINE float process (float x) noexcept
    {
        switch (character)
        {
            case tube:  return processAs<tube> (x);
            case tape:  return processAs<tape> (x);
            case iron:  return processAs<iron> (x);
            case bbd:   return processAs<bbd> (x);
            default:    return x;
        }
    }

    /** One sample through the given character, which must be the configured
        one: lets a loop that runs one character for a whole chunk choose it
        once instead of on every sample. Same arithmetic as process(). */
    template <int characterToRun>
    KASMO_INLINE float processAs (float x) noexcept
    {
        float r;

        if constexpr (characterToRun == tube)
        {
            const auto hp = x - onePole (tubeLp1, x, tubeLp1Coef);
            const auto hi = hp - onePole (tubeLp2, hp, tubeLp2Coef);
            const auto lo = x - hi;
            const auto high = makeup * (fast::tanh (drive * hi + biasHigh) - tubeHighOffset) * tubeHighSlope;
            const auto low = (fast::tanh (tubeLowBias + tubeLowDrive * lo) - tubeLowOffset) * tubeLowSlope;
            r = onePole (tubeOutLp, dcBlock (low + high), tubeOutLpCoef);
        }
        else if constexpr (characterToRun == tape)
        {
            // Head bump, transposed direct form II.
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            r = onePole (tapeOutLp, fast::tanh (drive * y) * makeup, tapeOutLpCoef);
        }
        else if constexpr (characterToRun == iron)
        {
            const auto lowBand = onePole (ironLp, x, ironLpCoef);
            const auto hi = x - lowBand;
            auto v = ironLowDrive * lowBand;
            v = v < -1.5f ? -1.5f : (v > 1.5f ? 1.5f : v);
            const auto low = (v - (4.0f / 27.0f) * v * v * v) * ironLowSlope;
            const auto high = fast::tanh (ironHighDrive * hi) * ironHighSlope;
            r = low + high;
        }
        else
        {
            static_assert (characterToRun == bbd, "unknown character");
            const auto band = onePole (bbdInLp, x, bbdInLpCoef);
            const auto s = makeup * (fast::tanh (drive * band + bbdBias) - bbdOffset) * bbdSlope;
            r = onePole (bbdOutLp, dcBlock (s), bbdOutLpCoef);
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

private:
    KASMO_INLINE static float onePole (float& state, float in, float coef) noexcept
    {
        state = (state - in) * coef + in;
        return state;
    }

    KASMO_INLINE float dcBlock (float s) noexcept
    {
        const auto out = s - dcX1 + dcCoef * dcY1;
        dcX1 = s;
        dcY1 = out;
        return out;
    }
};

} // namespace kasmo
