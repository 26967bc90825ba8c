#include "SetUpFor.h"

#include <gtest/gtest.h>

#include <limits>

TEST (SetUpFor, RunsAgainOnlyForAnotherKeyBitForBit)
{
    // Each row asks after the one before it: whether the set-up must run.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float amount;
        int character;
        bool runs;
    } asks[] = {
        { 0.5f, 0, true },  // the first ask always runs
        { 0.5f, 0, false }, // the same again
        { 0.5f, 1, true },  // another character alone
        { 0.0f, 1, true },
        { -0.0f, 1, true }, // equal as numbers, other bits: the results may differ
        { -0.0f, 1, false },
        { nan, 1, true },
        { nan, 1, false }, // the same bits, though NaN is no number's equal
    };

    kasmo::SetUpFor<float, int> setUp;
    for (const auto& a : asks)
        EXPECT_EQ (setUp.changedTo (a.amount, a.character), a.runs) << a.amount << " " << a.character;

    // After forget() the same key runs once more, then counts as done again.
    setUp.forget();
    EXPECT_TRUE (setUp.changedTo (nan, 1));
    EXPECT_FALSE (setUp.changedTo (nan, 1));
}
