#include "DelayLine.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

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

namespace
{
/** Batches of W reads against the line's own read() after the writes
    before each lane, as the line is written through the ring's end, both
    sample by sample and in runs with the guard updated afterwards. */
template <int W>
void checkBatchReads()
{
    kasmo::DelayLine line;
    line.prepare (22050.0f);
    const auto size = line.getSize();
    juce::Random random (11);

    for (int i = 0; i < size - 60; ++i)
        line.write (random.nextFloat() - 0.5f);

    // Delay patterns over the batch: standing, drifting by less than a slot
    // (the lanes' points shift by one place or none), and gliding fast (the
    // lanes read one by one); all reach back further than the batch is long.
    const struct
    {
        float start, slope;
    } patterns[] = { { 30.25f, 0.0f }, { 21.5f, 0.0125f }, { 40.0f, -0.03f }, { 28.75f, 0.061f }, { 90.0f, -2.5f }, { 25.0f, 3.0f } };

    for (int step = 0; step < 120; ++step)
    {
        if (step % 2 == 0)
        {
            line.write (random.nextFloat() - 0.5f);
        }
        else
        {
            // Runs of a few samples, and a long one now and then.
            std::vector<float> run ((size_t) (step % 10 == 1 ? 40 : 3));
            for (auto& x : run)
                x = random.nextFloat() - 0.5f;
            auto cursor = line.cursor();
            cursor.writeRun (run.data(), (int) run.size());
            cursor.updateGuard();
            line.commit (cursor);
        }

        for (const auto& p : patterns)
        {
            kasmo::Batch<W> delays;
            for (int j = 0; j < W; ++j)
                delays[j] = p.start + p.slope * (float) j;

            const auto batch = kasmo::DelayLine::readBatch<W> (line.cursor(), 0, delays);
            auto ahead = line;
            for (int j = 0; j < W; ++j)
            {
                ASSERT_EQ (batch[j], ahead.read (delays[j])) << W << " lanes, step " << step << ", from " << p.start << ", lane " << j;
                ahead.write (0.0f);
            }
        }
    }
}
} // namespace

TEST (DelayLine, BatchesOfReadsMatchSingleReadsAcrossTheWrap)
{
    checkBatchReads<4>();
    checkBatchReads<8>();
    checkBatchReads<16>();
}
