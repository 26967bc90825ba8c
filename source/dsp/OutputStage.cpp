#include "OutputStage.h"

#include "SoftLimit.h"
#include "Warmth.h"

#include <cmath>

namespace kasmo
{

namespace
{
constexpr float rampSeconds = 0.05f;
constexpr float meterAttackSeconds = 0.03f;
constexpr float meterReleaseSeconds = 0.35f;
constexpr auto quarterTurn = juce::MathConstants<float>::halfPi;

float outputGainFor (float dB) { return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f); }
} // namespace

void OutputStage::prepare (double rate)
{
    sampleRate = (float) rate;
    mixSmoothed.reset (sampleRate, rampSeconds);
    outputGainSmoothed.reset (sampleRate, rampSeconds);
    wetCompSmoothed.reset (sampleRate, rampSeconds);
}

void OutputStage::reset (const EchoSettings& settings) noexcept
{
    workOutGains (settings);
    mixSmoothed.setCurrentAndTargetValue (settings.mix);
    outputGainSmoothed.setCurrentAndTargetValue (outputGain);
    wetCompSmoothed.setCurrentAndTargetValue (compensation);
    echoLevel = 0.0f;
}

void OutputStage::setTargets (const EchoSettings& settings) noexcept
{
    workOutGains (settings);
    wetCompSmoothed.setTargetValue (compensation);
    mixSmoothed.setTargetValue (settings.mix);
    outputGainSmoothed.setTargetValue (outputGain);
}

void OutputStage::workOutGains (const EchoSettings& settings) noexcept
{
    // A few powers and a tanh: worked out again only when their settings move.
    if (compensationSetUp.changedTo (settings.warmth))
        compensation = Warmth::compensationFor (settings.warmth);

    if (outputGainSetUp.changedTo (settings.outputDb))
        outputGain = outputGainFor (settings.outputDb);
}

void OutputStage::process (juce::AudioBuffer<float>& buffer, const float* const* dry, int numCh, int n, float echoPeak) noexcept
{
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = numCh > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto* dry0 = dry[0];
    const auto* dry1 = numCh > 1 ? dry[1] : nullptr;

    const auto mixSample = [&] (int i, float wetGain, float dryW, float gain) {
        out0[i] = (dry0[i] * dryW + softLimit (out0[i] * wetGain)) * gain;
        if (out1 != nullptr)
            out1[i] = (dry1[i] * dryW + softLimit (out1[i] * wetGain)) * gain;
    };

    if (mixSmoothed.isSmoothing() || outputGainSmoothed.isSmoothing() || wetCompSmoothed.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto m = mixSmoothed.getNextValue();
            const auto gain = outputGainSmoothed.getNextValue();
            const auto comp = wetCompSmoothed.getNextValue();
            mixSample (i, comp * std::sin (m * quarterTurn), std::cos (m * quarterTurn), gain);
        }
    }
    else
    {
        // Settled ramps: the same law with its factors worked out once.
        const auto m = mixSmoothed.getCurrentValue();
        const auto wetGain = wetCompSmoothed.getCurrentValue() * std::sin (m * quarterTurn);
        const auto dryW = std::cos (m * quarterTurn);
        const auto gain = outputGainSmoothed.getCurrentValue();
        for (int i = 0; i < n; ++i)
            mixSample (i, wetGain, dryW, gain);
    }

    const auto level = juce::jlimit (0.0f, 1.0f, 2.0f * echoPeak);
    const auto seconds = (float) n / sampleRate;
    const auto tau = level > echoLevel ? meterAttackSeconds : meterReleaseSeconds;
    echoLevel += (level - echoLevel) * (1.0f - std::exp (-seconds / tau));
}

float OutputStage::echoGain() const noexcept
{
    const auto louder = [] (const auto& ramp) { return juce::jmax (ramp.getCurrentValue(), ramp.getTargetValue()); };
    return louder (wetCompSmoothed) * std::sin (louder (mixSmoothed) * quarterTurn) * louder (outputGainSmoothed);
}

} // namespace kasmo
