#pragma once

#include "FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace kasmo
{

/**
    The per-sample step of a juce::dsp::StateVariableTPTFilter, written out so
    that the echo loop can keep both channels' filter memories in lanes of
    registers and choose the filter's output once instead of on every sample.

    The filter's update is rearranged: each memory changes by, and each output
    is, a weighted sum of the input and the two memories, with the weights
    worked out in double from the juce filter's own coefficients g, R = 1 / (2 Q)
    and h. That is the same filter to within float rounding, but each memory
    depends on the previous ones through four arithmetic steps instead of seven,
    so that consecutive samples overlap in the processor. The memories are
    updated by adding a change, as in the juce filter, which keeps low cut-offs
    at high rates precise.
    Audio thread; never allocates.
*/
struct TptFilterStep
{
    // Change of the first memory, s1 += s1In * in + s1S1 * s1 + s1S2 * s2,
    // likewise of the second, and the low-pass and high-pass outputs.
    float s1In = 0.0f, s1S1 = 0.0f, s1S2 = 0.0f;
    float s2In = 0.0f, s2S1 = 0.0f, s2S2 = 0.0f;
    float lowIn = 0.0f, lowS1 = 0.0f, lowS2 = 1.0f;
    float highIn = 1.0f, highS1 = -1.0f, highS2 = -1.0f;

    /** The step of the given filter at the given rate (the rate it was prepared with). */
    static TptFilterStep of (const juce::dsp::StateVariableTPTFilter<float>& filter, double sampleRate) noexcept
    {
        const auto g = std::tan (juce::MathConstants<double>::pi * filter.getCutoffFrequency() / sampleRate);
        const auto R2 = 1.0 / filter.getResonance();
        const auto h = 1.0 / (1.0 + R2 * g + g * g);
        const auto G = g + R2;

        // The juce step: high = h (in - G s1 - s2), band = g high + s1,
        // s1' = g high + band, low = g band + s2, s2' = g band + low.
        TptFilterStep c;
        c.highIn = (float) h;
        c.highS1 = (float) (-h * G);
        c.highS2 = (float) -h;
        c.s1In = (float) (2.0 * g * h);
        c.s1S1 = (float) (-2.0 * g * h * G);
        c.s1S2 = (float) (-2.0 * g * h);
        c.lowIn = (float) (g * g * h);
        c.lowS1 = (float) (g * (1.0 - g * h * G));
        c.lowS2 = (float) (1.0 - g * g * h);
        c.s2In = (float) (2.0 * g * g * h);
        c.s2S1 = (float) (2.0 * g * (1.0 - g * h * G));
        c.s2S2 = (float) (-2.0 * g * g * h);
        return c;
    }

    /** The two outputs of one filter step. */
    template <typename T>
    struct Outputs
    {
        T low, high;
    };

    /** One sample through the filter, for a single float or for lanes; s1
        and s2 are the filter's memories. On a single float it is the
        reference that TptCascade, which the echo loop runs, must equal bit
        for bit. */
    template <typename T>
    KASMO_INLINE Outputs<T> step (T& s1, T& s2, T in) const noexcept
    {
        const T low = lowIn * in + lowS1 * s1 + lowS2 * s2;
        const T high = highIn * in + highS1 * s1 + highS2 * s2;
        const T next1 = s1 + (s1S1 * s1 + s1S2 * s2 + s1In * in);
        const T next2 = s2 + (s2S1 * s1 + s2S2 * s2 + s2In * in);
        s1 = next1;
        s2 = next2;
        return { low, high };
    }

    /** One sample through the low-pass output. */
    template <typename T>
    KASMO_INLINE T lowpass (T& s1, T& s2, T in) const noexcept { return step (s1, s2, in).low; }

    /** One sample through the high-pass output. */
    template <typename T>
    KASMO_INLINE T highpass (T& s1, T& s2, T in) const noexcept { return step (s1, s2, in).high; }
};

} // namespace kasmo
