#include "DelayLine.h"

#include <gtest/gtest.h>

TEST (DelayLine, HoldsTheLongestDelayInAPowerOfTwoRing)
{
    const struct
    {
        float rate;
        int size;
    } cases[] = { { 44100.0f, 131072 }, { 88200.0f, 262144 }, { 96000.0f, 262144 }, { 192000.0f, 524288 }, { 384000.0f, 1048576 } };

    for (const auto& c : cases)
    {
        kasmo::DelayLine line;
        line.prepare (c.rate);
        EXPECT_EQ (line.getSize(), c.size) << c.rate;
        EXPECT_EQ (line.read (2.0f), 0.0f);
    }
}

TEST (DelayLine, ReadCountsBackFromTheSampleWrittenLast)
{
    kasmo::DelayLine line;
    line.prepare (44100.0f);

    for (int i = 0; i < 100; ++i)
        line.write ((float) i);

    // Written last: 99. Delay 2 is the sample two writes before it.
    EXPECT_EQ (line.read (2.0f), 97.0f);
    EXPECT_EQ (line.read (50.0f), 49.0f);
    // A linear ramp is reproduced exactly between the samples.
    EXPECT_FLOAT_EQ (line.read (10.5f), 88.5f);
    EXPECT_FLOAT_EQ (line.read (3.25f), 95.75f);
}

TEST (DelayLine, InterpolatesAcrossTheRingsWrapAndBetweenConstantSamples)
{
    kasmo::DelayLine line;
    line.prepare (44100.0f);
    const auto size = line.getSize();

    // Fill the ring past its end so that the reads straddle the wrap.
    for (int i = 0; i < size + 3; ++i)
        line.write (0.75f);

    EXPECT_EQ (line.getWriteIndex(), 3);
    EXPECT_FLOAT_EQ (line.read (2.5f), 0.75f);
    EXPECT_FLOAT_EQ (line.read (4.5f), 0.75f);

    // Catmull-Rom through a single impulse: the classic weights at f = 0.5.
    kasmo::DelayLine impulse;
    impulse.prepare (44100.0f);
    impulse.write (1.0f);
    for (int i = 0; i < 10; ++i)
        impulse.write (0.0f);

    EXPECT_FLOAT_EQ (impulse.read (10.0f), 1.0f);
    EXPECT_FLOAT_EQ (impulse.read (9.5f), 0.5625f);  // impulse is p1 or p2
    EXPECT_FLOAT_EQ (impulse.read (8.5f), -0.0625f); // impulse is p0
}
