/*
 * Runs a processor through randomised automation, block sizes and bypass changes, and counts heap
 * allocations and frees made inside the processing calls alone. Totals build up over all blocks of
 * a channel layout and must end at zero. A second test makes a known allocation, so that a zero
 * from the counter means something.
 */
#include "support/AllocationCounter.h"
#include "support/EngineTestSupport.h"
#include "zavrin/TempoPlayHead.h"

#include <gtest/gtest.h>

using namespace enginetest;

TEST (RealTime, BlockProcessingNeverAllocatesOrFrees)
{
    // Without a working counter the zero totals below would prove nothing, so the test skips
    // instead of passing.
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in this build";

    // A host's play head, and the one the Standalone gives its processor.
    TestPlayHead hostHead;
    hostHead.bpm = 97.0;
    zavrin::TempoPlayHead standaloneHead (97.0);

    const struct
    {
        int inputs, outputs;
        juce::AudioPlayHead* head;
    } layouts[] = { { 2, 2, &hostHead }, { 1, 2, &hostHead }, { 1, 1, &hostHead }, { 2, 2, &standaloneHead } };

    const char* continuous[] = { "time", "feedback", "mix", "warmth", "tone", "lowcut", "wobble", "output", "drive" };

    for (const auto& layout : layouts)
    {
        const auto prepared = 512;
        auto p = makeProcessor (48000.0, prepared, layout.inputs, layout.outputs);
        p->setPlayHead (layout.head);

        // The fixed seed, renewed for each layout, repeats the same automation and block sizes on
        // every run.
        juce::Random random (99);
        juce::AudioBuffer<float> buffer (2, prepared);
        juce::MidiBuffer midi;
        std::int64_t allocations = 0, frees = 0;

        for (int block = 0; block < 600; ++block)
        {
            // Automation from the host, outside the counted region.
            for (auto* id : continuous)
                if (random.nextInt (4) == 0)
                {
                    auto* param = p->apvts.getParameter (id);
                    // Takes a normalised value, so 0 to 1 sweeps the parameter's whole range.
                    param->setValueNotifyingHost (random.nextFloat());
                }
            if (random.nextInt (10) == 0)
                setParam (*p, "character", (float) random.nextInt (4));
            if (random.nextInt (15) == 0)
                setParam (*p, "sync", (float) random.nextInt (2));
            if (random.nextInt (15) == 0)
                setParam (*p, "pingpong", (float) random.nextInt (2));
            if (random.nextInt (10) == 0)
                setParam (*p, "division", (float) random.nextInt (14));

            // From 1 to 512 samples, never more than was prepared.
            const auto n = 1 + random.nextInt (prepared);
            // Blocks 0 to 39 are processed, 40 to 79 bypassed, and so on, so both directions of
            // the switch are covered.
            const auto bypass = (block / 40) % 2 == 1;
            // The buffer needs the larger of the two channel counts: 1 in, 2 out gives 2.
            buffer.setSize (layout.outputs > layout.inputs ? 2 : layout.inputs, n, false, false, true);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            {
                // Built only after automation and noise are done, so their allocations stay out of
                // the totals.
                const AllocationCounter counter;
                if (bypass)
                    p->processBlockBypassed (buffer, midi);
                else
                    p->processBlock (buffer, midi);
                allocations += counter.allocations();
                frees += counter.frees();
            }
        }

        EXPECT_EQ (allocations, 0) << layout.inputs << "/" << layout.outputs;
        EXPECT_EQ (frees, 0) << layout.inputs << "/" << layout.outputs;
        p->setPlayHead (nullptr);
    }
}

TEST (RealTime, TheCounterSeesAllocations)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in this build";

    // Held in a volatile pointer: clang at -O3 may otherwise leave out a new
    // and its delete together, and the counter would see nothing.
    const AllocationCounter counter;
    std::vector<float>* volatile v = new std::vector<float> (100);
    delete v;
    // One for the vector object, one for its 100 floats.
    EXPECT_EQ (counter.allocations(), 2);
    EXPECT_EQ (counter.frees(), 2);
}
