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

TEST (WobbleSource, APairInLanesMatchesTwoSourcesStepByStep)
{
    kasmo::WobbleSource left, right, pairedLeft, pairedRight;
    left.prepare (rate, 1234, 0.0f, 0.0f);
    right.prepare (rate, 1311, 1.3f, 2.21f);
    pairedLeft.prepare (rate, 1234, 0.0f, 0.0f);
    pairedRight.prepare (rate, 1311, 1.3f, 2.21f);

    // Chunks of uneven length, each handing the state back, with moving depths;
    // the phases wrap and the drift draws new targets along the way.
    for (int chunk = 0; chunk < 90; ++chunk)
    {
        kasmo::WobblePair pair (pairedLeft, pairedRight);
        for (int i = 0; i < 700 + chunk; ++i)
        {
            const auto wowDepth = 0.01f * (float) ((chunk * 31 + i) % 400);
            const auto flutterDepth = 0.5f + 0.001f * (float) i;
            const auto both = kasmo::WobblePair::offsetAt (pair.advance(), wowDepth, flutterDepth);
            ASSERT_EQ (both[0], left.next (wowDepth, flutterDepth)) << chunk << " " << i;
            ASSERT_EQ (both[1], right.next (wowDepth, flutterDepth)) << chunk << " " << i;
        }
        pair.storeTo (pairedLeft, chunk % 2 == 0 ? &pairedRight : nullptr);
        if (chunk % 2 != 0)
            right = pairedRight; // a source left out keeps its state
    }
    EXPECT_EQ (pairedLeft.getDrift(), left.getDrift());
}

TEST (WobbleSource, TwoStepsOfAPairAtOnceMatchOneStepAtATime)
{
    // The loop's settled path takes the offsets of two steps from one
    // evaluation of the sines: it must give what one step at a time gives,
    // and what each source gives alone. Depths from none to the deepest
    // wobble at the lowest and the highest oversampled rate, over runs long
    // enough (at the low rate) for both phases to wrap and the drift to draw
    // new targets.
    const struct
    {
        float rate, wowDepth, flutterDepth;
    } cases[] = { { 16000.0f, 0.0f, 0.0f }, { 16000.0f, 56.0f, 1.92f }, { 96000.0f, 3.3f, 0.7f }, { 1536000.0f, 5376.0f, 184.32f } };

    for (const auto& c : cases)
    {
        kasmo::WobbleSource left, right, pairedLeft, pairedRight;
        left.prepare (c.rate, 1234, 0.0f, 0.0f);
        right.prepare (c.rate, 1311, 1.3f, 2.21f);
        pairedLeft.prepare (c.rate, 1234, 0.0f, 0.0f);
        pairedRight.prepare (c.rate, 1311, 1.3f, 2.21f);
        kasmo::WobblePair pair (pairedLeft, pairedRight);

        for (int i = 0; i < 40000; i += 2)
        {
            const auto first = pair.advance();
            const auto second = pair.advance();
            const auto both = kasmo::WobblePair::offsetsAt (first, second, c.wowDepth, c.flutterDepth);
            const auto one = kasmo::WobblePair::offsetAt (first, c.wowDepth, c.flutterDepth);
            const auto other = kasmo::WobblePair::offsetAt (second, c.wowDepth, c.flutterDepth);

            for (int lane = 0; lane < 2; ++lane)
            {
                ASSERT_EQ (both[lane], one[lane]) << c.rate << " " << i << " " << lane;
                ASSERT_EQ (both[lane + 4], other[lane]) << c.rate << " " << i + 1 << " " << lane;
            }
            ASSERT_EQ (both[0], left.next (c.wowDepth, c.flutterDepth)) << c.rate << " " << i;
            ASSERT_EQ (both[1], right.next (c.wowDepth, c.flutterDepth)) << c.rate << " " << i;
            ASSERT_EQ (both[4], left.next (c.wowDepth, c.flutterDepth)) << c.rate << " " << i + 1;
            ASSERT_EQ (both[5], right.next (c.wowDepth, c.flutterDepth)) << c.rate << " " << i + 1;
        }
    }
}
