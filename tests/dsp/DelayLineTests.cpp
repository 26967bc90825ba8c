#include "DelayLine.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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

TEST (DelayLine, ReadsInLanesMatchSingleReadsAcrossTheWrap)
{
    // Two lines with different contents, written through the ring's end both
    // sample by sample and as a run with the guard updated afterwards; every
    // read in lanes must equal the line's own read, where the four points
    // straddle the end of the ring too.
    kasmo::DelayLine a, b;
    a.prepare (22050.0f);
    b.prepare (22050.0f);
    const auto size = a.getSize();
    juce::Random random (11);

    for (int i = 0; i < size - 40; ++i)
    {
        a.write (random.nextFloat() - 0.5f);
        b.write (random.nextFloat() - 0.5f);
    }

    for (int step = 0; step < 80; ++step)
    {
        if (step % 2 == 0)
        {
            a.write (random.nextFloat() - 0.5f);
            b.write (random.nextFloat() - 0.5f);
        }
        else
        {
            auto ca = a.cursor(), cb = b.cursor();
            ca.writeInRun (random.nextFloat() - 0.5f);
            cb.writeInRun (random.nextFloat() - 0.5f);
            ca.updateGuard();
            cb.updateGuard();
            a.commit (ca);
            b.commit (cb);
        }

        for (auto delay : { 2.0f, 2.25f, 3.5f, 17.75f, 41.0f, 60.5f })
        {
            const auto da = delay, db = delay + 1.5f;
            const auto pair = kasmo::DelayLine::readPair (a.cursor(), b.cursor(), 0, kasmo::Lanes { da, db, 0.0f, 0.0f });
            ASSERT_EQ (pair[0], a.read (da)) << step << " " << delay;
            ASSERT_EQ (pair[1], b.read (db)) << step << " " << delay;

            // As read one write later: compared after that write.
            const auto twice = kasmo::DelayLine::readPairTwice (a.cursor(), b.cursor(), 0, kasmo::Lanes { da, db, 0.0f, 0.0f },
                                                                kasmo::Lanes { db + 1.0f, da + 1.0f, 0.0f, 0.0f });
            ASSERT_EQ (twice[0], pair[0]);
            ASSERT_EQ (twice[1], pair[1]);
            auto nextA = a, nextB = b;
            nextA.write (0.0f);
            nextB.write (0.0f);
            ASSERT_EQ (twice[2], nextA.read (db + 1.0f)) << step << " " << delay;
            ASSERT_EQ (twice[3], nextB.read (da + 1.0f)) << step << " " << delay;

            // Four samples of one line, each as read after the writes before it
            // (which it must not reach: each delay at least two past them).
            const auto four = kasmo::DelayLine::readFour (a.cursor(), 0, kasmo::Lanes { da, db, da + 2.75f, da + 3.0f });
            ASSERT_EQ (four[0], pair[0]);
            ASSERT_EQ (four[1], nextA.read (db)) << step << " " << delay;
            nextA.write (0.0f);
            ASSERT_EQ (four[2], nextA.read (da + 2.75f)) << step << " " << delay;
            nextA.write (0.0f);
            ASSERT_EQ (four[3], nextA.read (da + 3.0f)) << step << " " << delay;
        }
    }
}
