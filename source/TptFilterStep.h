#pragma once

#include "FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace kasmo
{

/**
    The coefficients and the per-sample step of a juce::dsp::StateVariableTPTFilter,
    written out so that the echo loop can keep both channels' filter memories
    in registers and choose the filter's output once instead of on every sample.

    The coefficients are worked out from the juce filter that owns the cutoff
    and resonance with the very same expressions it uses, and the step does its
    state update in the same order, so the results are the filter's own.
    Audio thread; never allocates.
*/
struct TptFilterStep
{
    float g = 0.0f;
    float R2 = 1.0f;
    float h = 1.0f;

    /** The coefficients the given filter runs with at the given rate (the rate
        it was prepared with). */
    static TptFilterStep of (const juce::dsp::StateVariableTPTFilter<float>& filter, double sampleRate) noexcept
    {
        TptFilterStep c;
        c.g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * filter.getCutoffFrequency() / sampleRate));
        c.R2 = static_cast<float> (1.0 / filter.getResonance());
        c.h = static_cast<float> (1.0 / (1.0 + c.R2 * c.g + c.g * c.g));
        return c;
    }

    /** The two outputs the loop uses of one filter step. */
    template <typename T>
    struct Outputs
    {
        T low, high;
    };

    /** One sample through the filter, for a single float or for lanes; s1
        and s2 are the filter's memories. */
    template <typename T>
    KASMO_INLINE Outputs<T> step (T& s1, T& s2, T in) const noexcept
    {
        const T yHP = h * (in - s1 * (g + R2) - s2);
        const T yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const T yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return { yLP, yHP };
    }

    /** One sample through the low-pass output. */
    template <typename T>
    KASMO_INLINE T lowpass (T& s1, T& s2, T in) const noexcept { return step (s1, s2, in).low; }

    /** One sample through the high-pass output. */
    template <typename T>
    KASMO_INLINE T highpass (T& s1, T& s2, T in) const noexcept { return step (s1, s2, in).high; }
};

} // namespace kasmo
