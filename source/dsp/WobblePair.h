#pragma once

#include "FastMath.h"
#include "Lanes.h"
#include "WobbleSource.h"

namespace kasmo
{

/**
    The wobble sources of both channels stepped together in lanes: the echo
    loop takes the pair's state into registers for a chunk, steps it once per
    oversampled sample and hands it back at the end.

    offsetAt (advance(), ...) gives, in lane 0 and lane 1, exactly what next()
    of the first and of the second source would have returned: the same
    arithmetic lane by lane, and each lane draws its drift targets from a copy
    of its own source's generator. Audio thread; never allocates.
*/
class WobblePair
{
public:
    /** Takes over the state of both sources. */
    WobblePair (const WobbleSource& first, const WobbleSource& second) noexcept
        : phases { first.wowPhase, second.wowPhase, first.flutterPhase, second.flutterPhase },
          increments { first.wowIncrement, second.wowIncrement, first.flutterIncrement, second.flutterIncrement },
          targets { first.driftTarget, second.driftTarget, 0.0f, 0.0f },
          drifts { first.drift, second.drift, 0.0f, 0.0f },
          coefficients { first.driftCoef, second.driftCoef, 0.0f, 0.0f },
          countdowns { first.driftCountdown, second.driftCountdown },
          intervals { interval (first), interval (second) },
          randoms { first.random, second.random }
    {
    }

    /** The state of both sources after one step, from which the offsets follow. */
    struct Step
    {
        Lanes phases, drifts;
    };

    /** Advances the phases and the drift of both sources by one sample.
        offsetAt() of the result gives the two delay offsets; kept apart, a
        loop can step the sources a few samples ahead of the sines. */
    KASMO_INLINE Step advance() noexcept
    {
        constexpr float twoPi = juce::MathConstants<float>::twoPi;

        // Lanes: wow phase of each source, then flutter phase of each.
        const auto stepped = phases + increments;
        phases = lanes::select (stepped > lanes::splat (twoPi), stepped - twoPi, stepped);

        for (int lane = 0; lane < 2; ++lane)
        {
            const auto old = countdowns[lane];
            countdowns[lane] = old - 1;
            if (old < 2)
            {
                targets[lane] = 2.0f * randoms[lane].nextFloat() - 1.0f;
                countdowns[lane] = intervals[lane];
            }
        }

        drifts = targets + (drifts - targets) * coefficients;
        return { phases, drifts };
    }

    /** The two delay offsets of a step, in lanes 0 and 1. */
    KASMO_INLINE static Lanes offsetAt (const Step& step, float wowDepth, float flutterDepth) noexcept
    {
        const auto sines = fast::sinOfPhase (step.phases);
        const auto wow = 1.0f + 0.65f * sines + 0.7f * step.drifts;
        return wow * wowDepth + lanes::upperHalf (sines) * flutterDepth;
    }

    /** offsetAt() of two steps at once, through one evaluation of the sines
        on a pair of lanes: the same arithmetic lane by lane. */
    KASMO_INLINE static LanePair offsetsAt (const Step& first, const Step& second, float wowDepth, float flutterDepth) noexcept
    {
        const auto sines = fast::sinOfPhase (lanes::pairOf (first.phases, second.phases));
        const auto wow = 1.0f + 0.65f * sines + 0.7f * lanes::pairOf (first.drifts, second.drifts);
        return wow * wowDepth + lanes::upperHalves (sines) * flutterDepth;
    }

    /** Hands the state back to the first source and, if given, to the second. */
    void storeTo (WobbleSource& first, WobbleSource* second) const noexcept
    {
        store (0, first);
        if (second != nullptr)
            store (1, *second);
    }

private:
    static int interval (const WobbleSource& s) noexcept
    {
        return (int) (WobbleSource::driftIntervalSeconds * s.sampleRate);
    }

    void store (int lane, WobbleSource& s) const noexcept
    {
        s.wowPhase = phases[lane];
        s.flutterPhase = phases[lane + 2];
        s.driftTarget = targets[lane];
        s.drift = drifts[lane];
        s.driftCountdown = countdowns[lane];
        s.random = randoms[lane];
    }

    Lanes phases, increments, targets, drifts, coefficients;
    int countdowns[2];
    int intervals[2];
    juce::Random randoms[2];
};

} // namespace kasmo
