#include "WobblePair.h"
#include "WobbleSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float rate = 96000.0f;

std::vector<float> run (kasmo::WobbleSource& source, int samples, float wowDepth, float flutterDepth)
{
    std::vector<float> out ((size_t) samples);
    for (auto& v : out)
        v = source.next (wowDepth, flutterDepth);
    return out;
}
} // namespace

TEST (WobbleSource, FollowsTheWowFlutterAndDriftFormula)
{
    kasmo::WobbleSource source;
    source.prepare (rate, 1311, 1.3f, 2.21f);

    // An independent model with exact sines, fed by the same draws; the
    // phases advance in float as the generator's do.
    juce::Random draws (1311);
    float wowPhase = 1.3f, flutterPhase = 2.21f, drift = 0.0f, target = 0.0f;
    const auto twoPi = juce::MathConstants<float>::twoPi;
    const auto coef = std::exp (-twoPi * 0.35f / rate);
    const auto wowDepth = 100.0f, flutterDepth = 10.0f;

    for (int i = 0; i < 60000; ++i)
    {
        wowPhase += twoPi * 0.55f / rate;
        flutterPhase += twoPi * 6.3f / rate;
        if (wowPhase > twoPi)
            wowPhase -= twoPi;
        if (flutterPhase > twoPi)
            flutterPhase -= twoPi;

        // A new target on the first step, then every quarter second.
        if (i % 24000 == 0)
            target = 2.0f * draws.nextFloat() - 1.0f;

        drift = target + (drift - target) * coef;
        const auto wow = 1.0 + 0.65 * std::sin ((double) wowPhase) + 0.7 * drift;
        const auto expected = wow * wowDepth + std::sin ((double) flutterPhase) * flutterDepth;

        ASSERT_NEAR (source.next (wowDepth, flutterDepth), expected, 1.0e-3) << i;
    }
}

TEST (WobbleSource, RepeatsExactlyAfterEveryPreparationDriftIncluded)
{
    kasmo::WobbleSource source;
    source.prepare (rate, 1234, 0.0f, 0.0f);
    const auto first = run (source, 50000, 300.0f, 12.0f);
    EXPECT_NE (source.getDrift(), 0.0f);

    // Prepared again with drift far from zero: the sequence starts over.
    source.prepare (rate, 1234, 0.0f, 0.0f);
    EXPECT_EQ (run (source, 50000, 300.0f, 12.0f), first);
}

TEST (WobbleSource, TheTwoChannelsWobbleDifferently)
{
    kasmo::WobbleSource left, right;
    left.prepare (rate, 1234, 0.0f, 0.0f);
    right.prepare (rate, 1311, 1.3f, 2.21f);

    const auto a = run (left, 30000, 300.0f, 12.0f);
    const auto b = run (right, 30000, 300.0f, 12.0f);

    auto differences = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differences += std::abs (a[i] - b[i]) > 1.0f ? 1 : 0;

    EXPECT_GT (differences, 29000);
}

TEST (WobbleSource, ZeroDepthsGiveExactlyZeroOffset)
{
    kasmo::WobbleSource source;
    source.prepare (rate, 1234, 0.0f, 0.0f);
    for (auto v : run (source, 30000, 0.0f, 0.0f))
        ASSERT_EQ (v, 0.0f);
}

TEST (WobbleSource, APairInRunsMatchesTwoSourcesStepByStep)
{
    // Runs of uneven length, each handing the state back, with moving
    // depths, at the lowest and a usual oversampled rate; the phases wrap and
    // the drift draws new targets along the way, also on a run's first and
    // last step. The offsets from the runs' phases and drifts, lane by lane,
    // must be what each source gives alone.
    for (auto sampleRate : { 16000.0f, 96000.0f })
    {
        kasmo::WobbleSource left, right, pairedLeft, pairedRight;
        left.prepare (sampleRate, 1234, 0.0f, 0.0f);
        right.prepare (sampleRate, 1311, 1.3f, 2.21f);
        pairedLeft.prepare (sampleRate, 1234, 0.0f, 0.0f);
        pairedRight.prepare (sampleRate, 1311, 1.3f, 2.21f);

        std::vector<kasmo::Lanes> phases, drifts;
        for (int chunk = 0; chunk < 90; ++chunk)
        {
            const auto length = chunk % 7 == 3 ? 1 : 700 + 37 * chunk;
            phases.resize ((size_t) length);
            drifts.resize ((size_t) length);

            kasmo::WobblePair pair (pairedLeft, pairedRight);
            pair.advanceRun (phases.data(), drifts.data(), length);

            for (size_t i = 0; i < (size_t) length; ++i)
            {
                const auto wowDepth = 0.01f * (float) ((chunk * 31 + (int) i) % 400);
                const auto flutterDepth = 0.5f + 0.001f * (float) i;
                for (int lane = 0; lane < 2; ++lane)
                {
                    const auto offset = kasmo::WobblePair::offsetOf (kasmo::fast::sinOfPhase (phases[i][lane]),
                                                                     kasmo::fast::sinOfPhase (phases[i][lane + 2]), drifts[i][lane],
                                                                     wowDepth, flutterDepth);
                    ASSERT_EQ (offset, (lane == 0 ? left : right).next (wowDepth, flutterDepth)) << sampleRate << " " << chunk << " " << i;
                }
            }
            pair.storeTo (pairedLeft, chunk % 2 == 0 ? &pairedRight : nullptr);
            if (chunk % 2 != 0)
                right = pairedRight; // a source left out keeps its state
        }
        EXPECT_EQ (pairedLeft.getDrift(), left.getDrift());
    }
}
