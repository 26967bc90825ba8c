#pragma once

#include "FastMath.h"

#include <juce_core/juce_core.h>

namespace kasmo
{

/**
    Tape-like modulation of one channel's delay read position: a slow wow
    (a 0.55 Hz sine plus a smoothed random drift) and a fast flutter (a 6.3 Hz
    sine), in samples of the rate it is advanced at.

    prepare() runs in prepareToPlay. The echo loop steps both channels'
    sources together through WobblePair; next() is the plain one-channel
    step, the reference that WobblePair is tested against. It never
    allocates.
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

    /** Advances one sample; returns the delay offset in samples. The
        reference of WobblePair::advance() and advanceRun() with offsetOf(),
        which must give its values bit for bit. */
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

        const auto wow = 1.0f + 0.65f * fast::sinOfPhase (wowPhase) + 0.7f * drift;
        return wow * wowDepth + fast::sinOfPhase (flutterPhase) * flutterDepth;
    }

    float getDrift() const noexcept { return drift; }

private:
    friend class WobblePair;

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
