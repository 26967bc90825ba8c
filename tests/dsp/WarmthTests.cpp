#include "Warmth.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float rate = 96000.0f;

kasmo::Warmth configured (float amount, int character)
{
    kasmo::Warmth w;
    w.prepare (rate);
    w.configure (amount, character);
    return w;
}

/** Steady-state gain of a sine through the saturator, in dB. */
double sineGainDb (kasmo::Warmth w, float hz, float level)
{
    const auto total = (int) rate, settle = total / 2;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < total; ++i)
    {
        const auto x = level * std::sin (juce::MathConstants<float>::twoPi * hz * (float) i / rate);
        const auto y = w.process (x);
        if (i >= settle)
        {
            in += (double) x * x;
            out += (double) y * y;
        }
    }
    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (Warmth, MapsTheAmountToDriveMakeupAndCompensation)
{
    const struct
    {
        float amount, drive, makeup, levelComp, mix, compensation;
    } table[] = {
        { 0.0f, 0.39811f, 2.51189f, 1.00517f, 0.0f, 1.0f },
        { 0.04f, 0.39946f, 2.50335f, 1.0052f, 0.5f, 1.0026f },
        { 0.25f, 0.46305f, 2.15961f, 1.00699f, 1.0f, 1.00699f },
        { 0.5f, 0.79433f, 1.25893f, 1.02045f, 1.0f, 1.02045f },
        { 0.75f, 2.28757f, 0.43714f, 1.16094f, 1.0f, 1.16094f },
        { 1.0f, 12.58925f, 0.07943f, 3.27611f, 1.0f, 3.27611f },
    };

    for (const auto& row : table)
    {
        const auto w = configured (row.amount, kasmo::Warmth::tube);
        EXPECT_NEAR (w.drive, row.drive, 1.0e-4f) << row.amount;
        EXPECT_NEAR (w.makeup, row.makeup, 1.0e-4f) << row.amount;
        EXPECT_NEAR (w.levelComp, row.levelComp, 1.0e-4f) << row.amount;
        EXPECT_FLOAT_EQ (w.mix, row.mix) << row.amount;
        EXPECT_NEAR (w.compensation(), row.compensation, 1.0e-4f) << row.amount;
        EXPECT_FLOAT_EQ (kasmo::Warmth::compensationFor (row.amount), w.compensation()) << row.amount;
    }
}

TEST (Warmth, AmountZeroPassesEveryCharacterThroughExactly)
{
    juce::Random noise (7);
    for (int character = 0; character < kasmo::Warmth::characterCount; ++character)
    {
        auto w = configured (0.0f, character);
        for (int i = 0; i < 5000; ++i)
        {
            const auto x = 4.0f * noise.nextFloat() - 2.0f;
            ASSERT_EQ (w.process (x), x) << character;
        }
    }

    // Halfway through the fade-in the result is half input, half saturated.
    auto half = configured (0.04f, kasmo::Warmth::iron);
    auto full = configured (0.04f, kasmo::Warmth::iron);
    full.mix = 1.0f;
    const auto x = 0.9f;
    EXPECT_NEAR (half.process (x), 0.5f * (x + full.process (x)), 1.0e-6f);
}

TEST (Warmth, QuietSignalsKeepTheirLevelAtFullAmount)
{
    // Iron's two bands add back to the input for small signals.
    auto iron = configured (1.0f, kasmo::Warmth::iron);
    for (int i = 0; i < 20000; ++i)
    {
        const auto x = 0.001f * std::sin (0.01f * (float) i);
        ASSERT_NEAR (iron.process (x), x, 2.0e-6f) << i;
    }

    // The filtered characters keep a quiet tone's level within their filters'
    // small pass-band losses (Tape's head bump is checked on its own).
    for (auto character : { kasmo::Warmth::tube, kasmo::Warmth::bbd })
        EXPECT_NEAR (sineGainDb (configured (1.0f, character), 300.0f, 0.001f), 0.0, 0.1) << character;

    // Loud signals are compressed.
    EXPECT_LT (sineGainDb (configured (1.0f, kasmo::Warmth::tube), 1000.0f, 0.9f), -6.0);
}

TEST (Warmth, EachCharacterHasItsOwnShape)
{
    // Tape: the head bump lifts 95 Hz by about 2 dB; 10 kHz falls in the 7 kHz low-pass.
    EXPECT_NEAR (sineGainDb (configured (1.0f, kasmo::Warmth::tape), 95.0f, 0.001f), 2.0, 0.1);
    EXPECT_LT (sineGainDb (configured (1.0f, kasmo::Warmth::tape), 10000.0f, 0.001f), -1.5);

    // BBD at full amount: 3200 Hz in, 4160 Hz out.
    const auto bbd = configured (1.0f, kasmo::Warmth::bbd);
    EXPECT_FLOAT_EQ (bbd.bbdInLpCoef, std::exp (-juce::MathConstants<float>::twoPi * 3200.0f / rate));
    EXPECT_FLOAT_EQ (bbd.bbdOutLpCoef, std::exp (-juce::MathConstants<float>::twoPi * 4160.0f / rate));

    // Iron's low band settles on the cubic's plateau for a huge input.
    auto iron = configured (0.5f, kasmo::Warmth::iron);
    auto y = 0.0f;
    for (int i = 0; i < 20000; ++i)
        y = iron.process (100.0f);
    EXPECT_NEAR (y, 1.0f / (1.8f * iron.drive), 1.0e-3f);

    // An unknown character passes the input through.
    auto unknown = configured (1.0f, kasmo::Warmth::characterCount);
    EXPECT_EQ (unknown.process (0.3f), 0.3f);
}

TEST (Warmth, ClearStateSilencesTheFiltersButKeepsTheConfiguration)
{
    auto w = configured (0.7f, kasmo::Warmth::tape);
    for (int i = 0; i < 1000; ++i)
        w.process (0.8f);

    const auto drive = w.drive;
    w.clearState();
    EXPECT_EQ (w.drive, drive);
    EXPECT_EQ (w.process (0.0f), 0.0f);
}

TEST (Warmth, ARunInLanesMatchesEachChannelSampleBySample)
{
    // Both channels' saturators side by side, over runs of uneven length,
    // for every character and a few amounts: bit for bit what each
    // saturator gives on its own.
    for (int character = 0; character < kasmo::Warmth::characterCount; ++character)
        for (auto amount : { 0.02f, 0.3f, 1.0f })
        {
            kasmo::Warmth left, right;
            left.prepare (96000.0f);
            left.configure (amount, character);
            right = left;
            auto memories = kasmo::Warmth::Memories<kasmo::Lanes>::of (left, right);
            const auto coefficients = left;
            juce::Random random (7);

            for (auto length : { 32, 5, 1, 40 })
            {
                std::vector<kasmo::Lanes> run ((size_t) length);
                for (auto& x : run)
                    x = kasmo::Lanes { 2.0f * random.nextFloat() - 1.0f, 3.0f * random.nextFloat() - 1.5f, 0.0f, 0.0f };
                const auto in = run;

                kasmo::Warmth::withCharacter (
                    character, [&] (auto c) { coefficients.processRun<decltype (c)::value> (memories, run.data(), run.data(), length); },
                    [] { FAIL() << "no such character"; });

                for (size_t k = 0; k < run.size(); ++k)
                {
                    ASSERT_EQ (run[k][0], left.process (in[k][0])) << character << " " << amount << " " << k;
                    ASSERT_EQ (run[k][1], right.process (in[k][1])) << character << " " << amount << " " << k;
                }
            }

            kasmo::Warmth storedLeft = coefficients, storedRight = coefficients;
            memories.storeTo (storedLeft, &storedRight);
            EXPECT_EQ (storedLeft.tubeLp1, left.tubeLp1);
            EXPECT_EQ (storedRight.dcY1, right.dcY1);
            EXPECT_EQ (storedRight.z2, right.z2);
        }
}

TEST (Warmth, TwoSaturatorsBesideEachOtherGiveEachOnesRunBitForBit)
{
    // A cross-fade runs the new and the old character over the same input;
    // whichever way the pair's recursions are interleaved, each output must
    // be that saturator's own run. Every pair of characters, runs longer and
    // shorter than a pass.
    for (int first = 0; first < kasmo::Warmth::characterCount; ++first)
        for (int second = 0; second < kasmo::Warmth::characterCount; ++second)
        {
            const auto a = configured (0.8f, first), b = configured (0.4f, second);
            auto besideA = kasmo::Warmth::Memories<kasmo::Lanes>::of (a, a), besideB = kasmo::Warmth::Memories<kasmo::Lanes>::of (b, b);
            auto aloneA = besideA, aloneB = besideB;
            juce::Random random (first * 4 + second);

            for (auto length : { 100, 7, 1, 64, 65 })
            {
                std::vector<kasmo::Lanes> in ((size_t) length), outA (in), outB (in), expectedA (in), expectedB (in);
                for (auto& x : in)
                    x = kasmo::Lanes { 2.0f * random.nextFloat() - 1.0f, 3.0f * random.nextFloat() - 1.5f, 0.0f, 0.0f };

                a.processRunBeside (b, besideA, besideB, in.data(), outA.data(), outB.data(), length);
                a.processRunConfigured (aloneA, in.data(), expectedA.data(), length);
                b.processRunConfigured (aloneB, in.data(), expectedB.data(), length);

                for (size_t k = 0; k < in.size(); ++k)
                    for (int lane = 0; lane < 2; ++lane)
                    {
                        ASSERT_EQ (outA[k][lane], expectedA[k][lane]) << first << " " << second << " " << length << " " << k;
                        ASSERT_EQ (outB[k][lane], expectedB[k][lane]) << first << " " << second << " " << length << " " << k;
                    }
            }
        }
}
