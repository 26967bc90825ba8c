/*
 * Compares a cascade that runs a low-pass and a high-pass together in one set of lanes with the
 * same two filter steps applied one after the other. Outputs and memories must agree exactly. The
 * coefficients come from a JUCE filter that is configured but processes no audio.
 */
#include "TptCascade.h"

#include <gtest/gtest.h>

namespace
{
kasmo::TptFilterStep stepFor (juce::dsp::StateVariableTPTFilterType type, double rate, float cutoff)
{
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare ({ rate, 512, 1 });
    filter.setType (type);
    filter.setResonance (0.6f);
    filter.setCutoffFrequency (cutoff);
    return kasmo::TptFilterStep::of (filter, rate);
}
} // namespace

TEST (TptCascade, GivesTheTwoStepsInSeriesBitForBitOverRunsOfAnyLength)
{
    // Runs of every length from one sample up, the memories carried from one
    // run into the next as the echo loop carries them.
    const struct
    {
        double rate;
        float tone, lowCut;
    } cases[] = { { 96000.0, 6500.0f, 100.0f }, { 384000.0, 18000.0f, 20.0f }, { 16000.0, 7200.0f, 1000.0f }, { 88200.0, 800.0f, 700.0f } };

    for (const auto& c : cases)
    {
        const auto tone = stepFor (juce::dsp::StateVariableTPTFilterType::lowpass, c.rate, c.tone);
        const auto lowCut = stepFor (juce::dsp::StateVariableTPTFilterType::highpass, c.rate, c.lowCut);
        const auto cascade = kasmo::TptCascade::of (tone, lowCut);

        // These live outside the length loop, so a wrong state left by one run also shows in the
        // runs after it.
        kasmo::Lanes tone1 {}, tone2 {}, low1 {}, low2 {};
        kasmo::TptCascade::Memories memories;
        juce::Random random (9);
        kasmo::Lanes in[70], out[70];

        for (int length = 1; length <= 70; ++length)
        {
            for (int k = 0; k < length; ++k)
                in[k] = kasmo::Lanes { random.nextFloat() - 0.3f, random.nextFloat() - 0.7f, 0.0f, 0.0f };

            // Outputs come one call late: start takes in[0], the call with in[1] returns out[0],
            // and finish delivers the last. At length 1 the loop is skipped and finish returns the
            // only output.
            cascade.start (memories, in[0]);
            for (int k = 1; k < length; ++k)
                out[k - 1] = cascade.next (memories, in[k]);
            out[length - 1] = cascade.finish (memories);

            for (int k = 0; k < length; ++k)
            {
                const auto expected = lowCut.highpass (low1, low2, tone.lowpass (tone1, tone2, in[k]));
                ASSERT_EQ (out[k][0], expected[0]) << c.rate << " " << length << " " << k;
                ASSERT_EQ (out[k][1], expected[1]) << c.rate << " " << length << " " << k;
            }

            // The low-pass memories sit in lanes 0 and 1, the high-pass ones in 2 and 3: lane 1
            // pairs s1[3] with low1[1].
            for (int lane = 0; lane < 2; ++lane)
            {
                ASSERT_EQ (memories.s1[lane], tone1[lane]);
                ASSERT_EQ (memories.s2[lane], tone2[lane]);
                ASSERT_EQ (memories.s1[lane + 2], low1[lane]);
                ASSERT_EQ (memories.s2[lane + 2], low2[lane]);
            }
        }
    }
}
