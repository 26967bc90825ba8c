/*
 * Turns a sample rate and an amount into the numbers the per-sample code in the header reads.
 * Rate-dependent coefficients come first, because configure() divides by the stored sample rate;
 * after a new prepare() it must run again. The helpers are shared, so the static compensation
 * query and a configured instance agree.
 */
#include "Warmth.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kasmo
{

namespace
{
constexpr float bandSplitHz = 220.0f;
constexpr float dcBlockerHz = 8.0f;
constexpr float headBumpHz = 95.0f;
constexpr float headBumpQ = 0.9f;
constexpr float fadeInAmount = 0.08f;

float onePoleCoef (float cutoffHz, float sampleRate)
{
    return std::exp (-juce::MathConstants<float>::twoPi * cutoffHz / sampleRate);
}

float driveGain (float amount)
{
    // Amount 0 gives -8 dB (a gain of about 0.4), 0.5 gives -2 dB and 1 gives 22 dB (about 12.6).
    const auto dB = 30.0f * amount * amount * (0.4f * amount + 0.6f) - 8.0f;
    return std::pow (10.0f, dB / 20.0f);
}

float levelCompFor (float g)
{
    // Needs g above zero, since zero would divide 0 by 0; driveGain() is always positive.
    return std::pow (0.35f * g / std::tanh (0.35f * g), 0.8f);
}

float mixFor (float amount)
{
    // Amount 0.04 gives a half blend; from 0.08 up the output is fully saturated.
    return juce::jlimit (0.0f, 1.0f, amount / fadeInAmount);
}
} // namespace

void Warmth::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    dcCoef = 1.0f - juce::MathConstants<float>::twoPi * dcBlockerHz / sampleRate;
    ironLpCoef = onePoleCoef (bandSplitHz, sampleRate);
    tubeLp1Coef = ironLpCoef;
    tubeLp2Coef = ironLpCoef;
    clearState();
}

void Warmth::configure (float amount, int newCharacter) noexcept
{
    const auto w = amount;
    character = newCharacter;

    drive = driveGain (w);
    makeup = 1.0f / drive;
    levelComp = levelCompFor (drive);
    mix = mixFor (w);

    biasLow = 0.16f * w * w + 0.26f * w + 0.06f;
    biasHigh = 0.4f * w * w + 0.3f * w + 0.06f;

    tubeOutLpCoef = onePoleCoef (18000.0f - 8500.0f * w, sampleRate);
    tapeOutLpCoef = onePoleCoef (18000.0f - 11000.0f * w, sampleRate);
    bbdInLpCoef = onePoleCoef (5200.0f - 2000.0f * w, sampleRate);
    bbdOutLpCoef = onePoleCoef (1.3f * (5200.0f - 2000.0f * w), sampleRate);

    // Head bump: a peaking boost of 2 * w dB at 95 Hz (the cookbook's peaking EQ).
    const auto omega = juce::MathConstants<float>::twoPi * headBumpHz / sampleRate;
    // The peak gain is gainA squared: at w = 1, 1.122 squared is about 1.26, or 2 dB.
    const auto gainA = std::pow (10.0f, 2.0f * w / 40.0f);
    const auto alpha = std::sin (omega) / (2.0f * headBumpQ);
    const auto a0 = 1.0f + alpha / gainA;
    const auto cosOmega = std::cos (omega);
    b0 = (1.0f + alpha * gainA) / a0;
    b1 = -2.0f * cosOmega / a0;
    b2 = (1.0f - alpha * gainA) / a0;
    a1 = -2.0f * cosOmega / a0;
    a2 = (1.0f - alpha / gainA) / a0;

    const auto tb = std::tanh (biasHigh);
    tubeHighOffset = tb;
    // The slope of tanh at the bias is 1 - tb * tb, so its reciprocal restores unity gain.
    tubeHighSlope = 1.0f / (1.0f - tb * tb);

    tubeLowBias = 0.3f * biasLow;
    tubeLowDrive = 0.55f * drive;
    const auto ta = std::tanh (tubeLowBias);
    tubeLowOffset = ta;
    // Divides by the drive here because the low band is not multiplied by makeup.
    tubeLowSlope = 1.0f / ((1.0f - ta * ta) * tubeLowDrive);

    ironLowDrive = 1.8f * drive;
    ironLowSlope = 1.0f / ironLowDrive;
    ironHighDrive = 0.6f * drive;
    ironHighSlope = 1.0f / ironHighDrive;

    const auto t0 = std::tanh (bbdBias);
    bbdOffset = t0;
    bbdSlope = 1.0f / (1.0f - t0 * t0);
}

void Warmth::clearState() noexcept
{
    dcX1 = dcY1 = 0.0f;
    ironLp = tapeOutLp = bbdInLp = bbdOutLp = 0.0f;
    tubeLp1 = tubeLp2 = tubeOutLp = 0.0f;
    z1 = z2 = 0.0f;
}

float Warmth::compensationFor (float amount) noexcept
{
    return 1.0f + (levelCompFor (driveGain (amount)) - 1.0f) * mixFor (amount);
}

} // namespace kasmo
