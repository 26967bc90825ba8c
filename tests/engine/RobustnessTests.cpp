/*
 * Puts the processor through harsh conditions and checks the rendered samples: non-finite input,
 * 28 pairs of sample rate and block size, and a fade to silence. Each case builds its own
 * processor, sets parameters, calls prepareToPlay, then renders one input buffer in blocks and
 * examines the result.
 */
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
    // Covers from up to but not including to; an empty range counts as finite.
    bool allFinite (const juce::AudioBuffer<float>& b, int from, int to)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = from; i < to; ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }

    // Uniform noise from -0.4 to 0.4: a random 0.75 gives 0.8 * (0.75 - 0.5) = 0.2. The same seed
    // repeats the same samples, so a failure can be reproduced.
    juce::AudioBuffer<float> noise (int channels, int samples, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, 0.8f * (random.nextFloat() - 0.5f));
        return b;
    }
} // namespace

TEST (Robustness, NonFiniteInputDoesNotBreakTheEchoes)
{
    for (auto heavy : { false, true })
    {
        auto p = makeProcessor (48000.0, 256);
        setParam (*p, "time", 30.0f);
        setParam (*p, "mix", 0.5f);
        if (heavy)
        {
            setParam (*p, "drive", 1.0f);
            setParam (*p, "warmth", 1.0f);
            setParam (*p, "pingpong", 1.0f);
            // Above unity the loop would grow without some limiting, which the 4.0 ceiling below
            // checks.
            setParam (*p, "feedback", 1.1f);
        }
        p->prepareToPlay (48000.0, 256);

        auto in = noise (2, 48000, 8);
        in.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
        in.setSample (1, 5001, std::numeric_limits<float>::infinity());
        // At 48 kHz, 30 ms is 1440 samples, so the first echo of sample 7000 would fall at 8440 or
        // later, inside the range checked from 8000 on.
        in.setSample (0, 7000, -std::numeric_limits<float>::infinity());
        in.setSample (1, 7000, std::numeric_limits<float>::max());

        const auto out = render (*p, in, 256);

        // The bad samples pass the latency-aligned dry path once at most;
        // after that every output is finite again, and the echoes go on.
        EXPECT_TRUE (allFinite (out, 8000, out.getNumSamples())) << heavy;
        EXPECT_GT (out.getRMSLevel (0, 40000, 8000), 0.05f);
        EXPECT_LT (out.getMagnitude (0, 8000, 40000), 4.0f);
    }
}

TEST (Robustness, EverySampleRateAndBlockSizeWorks)
{
    for (auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (auto block : { 1, 37, 512, 4096 })
        {
            auto p = makeProcessor (rate, block);
            setParam (*p, "time", 20.0f);
            setParam (*p, "tone", 18000.0f);
            setParam (*p, "character", 3.0f);
            setParam (*p, "wobble", 1.0f);
            p->prepareToPlay (rate, block);

            // At 22050 Hz this is 2205 samples, fewer than the 4096 block, so that pair also
            // covers an input shorter than one block.
            const auto samples = (int) (rate * 0.1);
            juce::AudioBuffer<float> in (2, samples);
            in.clear();
            addPulse (in, 0, 0, 16, 0.5f);
            const auto out = render (*p, in, block);

            // Echo of the pulse 20 ms after the latency-aligned dry pulse, plus
            // up to 8 ms of wow.
            const auto echoAt = (int) (rate * 0.02) + p->getLatencySamples();
            const auto window = (int) (rate * 0.009);
            EXPECT_TRUE (allFinite (out, 0, samples)) << rate << " " << block;
            EXPECT_GT (out.getMagnitude (0, echoAt - 50, window), 0.02f) << rate << " " << block;
            EXPECT_NEAR (p->currentDelayMs.load(), getParam (*p, "time"), 1.0e-4f);
        }
}

TEST (Robustness, EchoesDieAwayToExactSilence)
{
    auto p = makeProcessor (48000.0, 512);
    setParam (*p, "feedback", 0.0f);
    setParam (*p, "time", 100.0f);
    setParam (*p, "drive", 0.3f);
    p->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> in (2, 48000 * 4);
    in.clear();
    addPulse (in, 0, 100, 32, 0.9f);
    addPulse (in, 1, 100, 32, 0.9f);
    setParam (*p, "drive", 0.0f); // Dry Drive falls idle while the echo rings
    const auto out = render (*p, in, 512);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Exact zero is not subnormal and passes; ASSERT stops at the first offender.
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_NE (std::fpclassify (out.getSample (ch, i)), FP_SUBNORMAL) << i;
        // With no feedback, the 100 ms echo is long past by samples 144000 to 191999, where even a
        // tiny residue fails.
        EXPECT_EQ (out.getMagnitude (ch, 48000 * 3, 48000), 0.0f);
    }
}
