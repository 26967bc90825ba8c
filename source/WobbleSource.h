#pragma once

#include "FastMath.h"

#include <juce_core/juce_core.h>

namespace kasmo
{

/**
    Tape-like modulation of one channel's delay read position: a slow wow
    (a 0.55 Hz sine plus a smoothed random drift) and a fast flutter (a 6.3 Hz
    sine), in samples of the rate it is advanced at.

    prepare() runs in prepareToPlay; next() runs once per oversampled sample on
    the audio thread and never allocates.
*/
class WobbleSource
{
public:
    static constexpr float wowHz = 0.55f;
    static constexpr float flutterHz = 6.3f;
    static constexpr float driftHz = 0.35f;
    static constexpr float driftIntervalSeconds = 0.25f;

    /** Restarts the generator: the given start phases (radians), a freshly
        seeded drift sequence and zero drift, so that every preparation with
        the same seed repeats the same modulation exactly. */
    void prepare (float newSampleRate, juce::int64 seed, float startWowPhase, float startFlutterPhase);

    /** Advances one sample; returns the delay offset in samples. */
    KASMO_INLINE float next (float wowDepth, float flutterDepth) noexcept
    {
        constexpr float twoPi = juce::MathConstants<float>::twoPi;

        wowPhase += wowIncrement;
        flutterPhase += flutterIncrement;
        if (wowPhase > twoPi)
            wowPhase -= twoPi;
        if (flutterPhase > twoPi)
            flutterPhase -= twoPi;

        const auto old = driftCountdown;
        driftCountdown = old - 1;
        if (old < 2)
        {
            driftTarget = 2.0f * random.nextFloat() - 1.0f;
            driftCountdown = (int) (driftIntervalSeconds * sampleRate);
        }

        drift = driftTarget + (drift - driftTarget) * driftCoef;

        const auto wow = 1.0f + 0.65f * fast::sin (wowPhase) + 0.7f * drift;
        return wow * wowDepth + fast::sin (flutterPhase) * flutterDepth;
    }

    /** Advances numSamples samples at once, exactly as numSamples calls of
        next() would, but leaves the depths to the caller: wowOut receives the
        wow factor and flutterOut the flutter sine of each sample, so that the
        offset is wowOut[i] * wowDepth + flutterOut[i] * flutterDepth.
        driftScratch is working space of the same length. The phases and the
        drift are stepped first; the sines follow in a separate pass that the
        compiler can vectorise. Audio thread; never allocates. */
    void render (float* wowOut, float* flutterOut, float* driftScratch, int numSamples) noexcept
    {
        constexpr float twoPi = juce::MathConstants<float>::twoPi;

        // The generator's state lives in locals while the chunk is stepped, so
        // that the stores to the output arrays cannot force it back to memory.
        auto wp = wowPhase;
        auto fp = flutterPhase;
        auto target = driftTarget;
        auto countdown = driftCountdown;
        auto d = drift;
        const auto wowInc = wowIncrement;
        const auto flutterInc = flutterIncrement;
        const auto coef = driftCoef;

        for (int i = 0; i < numSamples; ++i)
        {
            wp += wowInc;
            fp += flutterInc;
            if (wp > twoPi)
                wp -= twoPi;
            if (fp > twoPi)
                fp -= twoPi;

            const auto old = countdown;
            countdown = old - 1;
            if (old < 2)
            {
                target = 2.0f * random.nextFloat() - 1.0f;
                countdown = (int) (driftIntervalSeconds * sampleRate);
            }

            d = target + (d - target) * coef;
            wowOut[i] = wp;
            flutterOut[i] = fp;
            driftScratch[i] = d;
        }

        wowPhase = wp;
        flutterPhase = fp;
        driftTarget = target;
        driftCountdown = countdown;
        drift = d;

        // The three arrays never overlap; saying so lets the compiler run the
        // sines several samples at a time.
        float* __restrict wowValues = wowOut;
        float* __restrict flutterValues = flutterOut;
        const float* __restrict drifts = driftScratch;

        for (int i = 0; i < numSamples; ++i)
            wowValues[i] = 1.0f + 0.65f * fast::sin (wowValues[i]) + 0.7f * drifts[i];

        for (int i = 0; i < numSamples; ++i)
            flutterValues[i] = fast::sin (flutterValues[i]);
    }

    float getDrift() const noexcept { return drift; }

private:
    float sampleRate = 48000.0f;
    float wowPhase = 0.0f;
    float flutterPhase = 0.0f;
    float driftTarget = 0.0f;
    int driftCountdown = 0;
    juce::Random random;
    float drift = 0.0f;
    float driftCoef = 0.0f;

    // The phase increments 2 pi f / sampleRate, worked out once by prepare().
    float wowIncrement = 0.0f;
    float flutterIncrement = 0.0f;
};

} // namespace kasmo
