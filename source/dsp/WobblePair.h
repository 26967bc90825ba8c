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

    offsetOf() of the sines of advance()'s phases and of its drifts gives, in
    lane 0 and lane 1, exactly what next() of the first and of the second
    source would have returned: the same arithmetic lane by lane, and each
    lane draws its drift targets from a copy of its own source's generator.
    Audio thread; never allocates.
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

    /** Advances the phases and the drift of both sources by one sample;
        kept apart from the sines and offsets, so that a loop can step the
        sources ahead of them. */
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

    /** Advances count samples, storing the state after each step: sample
        k's phases at phaseRuns[k] and drifts at driftRuns[k], as advance()
        returns them. The steps between two draws of a new drift target run
        without looking at the countdowns. */
    KASMO_INLINE void advanceRun (Lanes* phaseRuns, Lanes* driftRuns, int count) noexcept
    {
        constexpr float twoPi = juce::MathConstants<float>::twoPi;

        for (int k = 0; k < count;)
        {
            // The steps before the next draw: a source draws on the step
            // that finds its countdown below 2.
            const auto untilDraw = (countdowns[0] < countdowns[1] ? countdowns[0] : countdowns[1]) - 1;
            const auto steps = untilDraw < count - k ? (untilDraw > 0 ? untilDraw : 0) : count - k;

            for (const auto end = k + steps; k < end; ++k)
            {
                const auto stepped = phases + increments;
                phases = lanes::select (stepped > lanes::splat (twoPi), stepped - twoPi, stepped);
                drifts = targets + (drifts - targets) * coefficients;
                phaseRuns[k] = phases;
                driftRuns[k] = drifts;
            }
            countdowns[0] -= steps;
            countdowns[1] -= steps;

            if (k < count)
            {
                const auto step = advance();
                phaseRuns[k] = step.phases;
                driftRuns[k] = step.drifts;
                ++k;
            }
        }
    }

    /** The delay offset of a source from the sines of its phases and its
        drift: next()'s formula, for a float or lane by lane. */
    template <typename T>
    KASMO_INLINE static T offsetOf (T wowSine, T flutterSine, T drift, T wowDepth, T flutterDepth) noexcept
    {
        const auto wow = 1.0f + 0.65f * wowSine + 0.7f * drift;
        return wow * wowDepth + flutterSine * flutterDepth;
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
