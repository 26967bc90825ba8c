/*
 * Checks that bypassing the engine mid-stream crossfades from its rendered sound to the input
 * delayed by the reported latency, with a second, still active processor supplying the wet
 * reference.
 */
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

TEST (EngineBypass, FadesLinearlyOntoTheInputDelayedByTheReportedLatency)
{
    // Two identical processors: one stays active and shows what the engine
    // renders, the other is bypassed halfway through.
    auto active = makeProcessor (48000.0, 480);
    auto bypassed = makeProcessor (48000.0, 480);
    const auto latency = bypassed->getLatencySamples();
    // At zero latency the test could not tell delayed input from undelayed.
    ASSERT_GT (latency, 0);

    juce::Random random (21);
    juce::AudioBuffer<float> in (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            in.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);

    const auto wet = render (*active, in, 480);
    juce::AudioBuffer<float> out (in);
    juce::MidiBuffer midi;
    // Must be a multiple of the block size: 20 blocks of 480 put the switch exactly on a block
    // edge.
    const auto switchAt = 9600;
    for (int start = 0; start < out.getNumSamples(); start += 480)
    {
        // Refers to out's own memory, so processing happens in place while in stays intact as the
        // dry reference.
        juce::AudioBuffer<float> chunk (out.getArrayOfWritePointers(), 2, start, 480);
        if (start < switchAt)
            bypassed->processBlock (chunk, midi);
        else
            bypassed->processBlockBypassed (chunk, midi);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < switchAt; ++i)
            ASSERT_EQ (out.getSample (ch, i), wet.getSample (ch, i));

        // 960 steps of 1/960: the first sample already carries one step.
        for (int k = 0; k < 960; ++k)
        {
            const auto i = switchAt + k;
            // Runs from 959/960 at k = 0 down to 0 at k = 959, so the samples after the fade can
            // be compared exactly.
            const auto g = 1.0f - (float) (k + 1) / 960.0f;
            const auto dry = in.getSample (ch, i - latency);
            ASSERT_NEAR (out.getSample (ch, i), dry + (wet.getSample (ch, i) - dry) * g, 1.0e-5f) << k;
        }

        for (int i = switchAt + 960; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i - latency)) << i;
    }
}
