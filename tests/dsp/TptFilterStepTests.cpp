#include "Lanes.h"
#include "TptFilterStep.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (TptFilterStep, FollowsTheJuceFilterInBothOutputsAndInLanes)
{
    // The low cut at 20 Hz and twice 192 kHz is the hardest case for float
    // arithmetic: its memories barely move from one sample to the next.
    const struct
    {
        double rate, cutoff;
    } cases[] = { { 384000.0, 20.0 }, { 96000.0, 100.0 }, { 96000.0, 6500.0 }, { 88200.0, 18000.0 }, { 96000.0, 40000.0 }, { 44100.0, 6000.0 } };

    for (const auto& c : cases)
    {
        juce::dsp::StateVariableTPTFilter<float> low, high;
        for (auto* f : { &low, &high })
        {
            f->prepare ({ c.rate, 512, 1 });
            f->setResonance (0.6f);
            f->setCutoffFrequency ((float) c.cutoff);
        }
        low.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        high.setType (juce::dsp::StateVariableTPTFilterType::highpass);

        const auto step = kasmo::TptFilterStep::of (low, c.rate);
        float s1 = 0.0f, s2 = 0.0f;
        kasmo::Lanes l1 {}, l2 {};
        juce::Random random (3);
        auto worst = 0.0f;

        for (int i = 0; i < 40000; ++i)
        {
            // Noise with a slow square wave on top, so that the low end is exercised.
            const auto in = random.nextFloat() - 0.5f + ((i / 5000) % 2 == 0 ? 0.4f : -0.4f);
            const auto out = step.step (s1, s2, in);
            const auto lanes = step.step (l1, l2, kasmo::Lanes { in, -in, 0.0f, 0.0f });

            worst = std::max ({ worst, std::abs (out.low - low.processSample (0, in)), std::abs (out.high - high.processSample (0, in)) });
            ASSERT_EQ (lanes.low[0], out.low);
            ASSERT_EQ (lanes.high[1], -out.high);
        }

        EXPECT_LT (worst, 2.0e-6f) << c.rate << " " << c.cutoff;
    }
}
