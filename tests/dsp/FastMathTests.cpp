/*
 * Holds small audio helpers to exact references: the sine and tanh approximations are swept
 * against the double-precision standard library, the soft limiter is probed around its joint and
 * at its extremes, and the smoother is walked through a glide worked out by hand. The tests share
 * no state.
 */
#include "FastMath.h"
#include "OnePoleSmoother.h"
#include "SoftLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (FastMath, PhaseSineStaysWithinOneMillionthOfTheExactSine)
{
    // The wobble's phases, wrapped by whole turns, live in [0, 2 pi].
    auto worst = 0.0;
    for (auto x = 0.0f; x <= 6.2831855f; x += 1.0e-5f)
        worst = std::max (worst, std::abs ((double) kasmo::fast::sinOfPhase (x) - std::sin ((double) x)));

    EXPECT_LT (worst, 1.0e-6);
    EXPECT_EQ (kasmo::fast::sinOfPhase (kasmo::Lanes { 0.5f, 2.0f, 4.0f, 6.0f })[2], kasmo::fast::sinOfPhase (4.0f));
}

TEST (FastMath, TanhStaysWithinOneMillionthOfTheExactTanhAndBelowOne)
{
    auto worst = 0.0;
    for (auto x = -20.0f; x <= 20.0f; x += 1.0e-4f)
    {
        const auto y = kasmo::fast::tanh (x);
        worst = std::max (worst, std::abs ((double) y - std::tanh ((double) x)));
        // In float, the exact tanh rounds to 1 once x passes about 9, so this strict bound asks
        // for more than the error limit does.
        ASSERT_LT (std::abs (y), 1.0f) << x;
    }

    EXPECT_LT (worst, 1.0e-6);
    EXPECT_EQ (kasmo::fast::tanh (0.0f), 0.0f);
    EXPECT_LT (kasmo::fast::tanh (std::numeric_limits<float>::max()), 1.0f);
}

TEST (SoftLimit, IsTheIdentityUpToOneThenAKneeBelowOneAndAHalf)
{
    for (auto y : { 0.0f, 0.25f, -0.7f, 1.0f, -1.0f })
        EXPECT_EQ (kasmo::softLimit (y), y);

    // Joins the identity with slope 1.
    EXPECT_NEAR (kasmo::softLimit (1.001f), 1.001f, 1.0e-5f);
    EXPECT_NEAR (kasmo::softLimit (2.0f), 1.0f + 0.5f * std::tanh (2.0f), 1.0e-6f);
    EXPECT_EQ (kasmo::softLimit (-3.0f), -kasmo::softLimit (3.0f));

    for (auto y : { 1.5f, 10.0f, 1.0e30f, std::numeric_limits<float>::infinity() })
    {
        EXPECT_LT (kasmo::softLimit (y), 1.5f) << y;
        EXPECT_GT (kasmo::softLimit (-y), -1.5f) << y;
    }
}

TEST (OnePoleSmoother, StepsByItsCoefficientAndSnapsOntoTheTarget)
{
    kasmo::OnePoleSmoother glide;
    glide.coefficient = 0.5f;
    glide.snapThreshold = 0.6f;
    glide.jumpTo (10.0f);
    EXPECT_FALSE (glide.step());

    // Each step halves the distance: 4, then 2, then 1. The third would leave 0.5, below the
    // threshold of 0.6, so it lands on 14 yet still reports movement.
    glide.target = 14.0f;
    EXPECT_TRUE (glide.step());
    EXPECT_EQ (glide.current, 12.0f);
    EXPECT_TRUE (glide.step());
    EXPECT_EQ (glide.current, 13.0f);
    EXPECT_TRUE (glide.step()); // 13.5 is within the threshold: snaps
    EXPECT_EQ (glide.current, 14.0f);
    EXPECT_FALSE (glide.isMoving());
}
