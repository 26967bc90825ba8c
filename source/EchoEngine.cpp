/*
 * Runs the echo on a block in place: the input is cleaned, the dry path reads it, the echo loop
 * overwrites it with the wet signal, and the output stage blends the two. prepare() comes first,
 * then reset() to put the ramps and the character at the settings. The ramps kept here run at the
 * host's rate, while the loop and the dry path get steps worked out for twice that rate.
 */
#include "EchoEngine.h"

#include "SoftLimit.h"
#include "WideVectors.h"

#include <cmath>
#include <limits>

namespace kasmo
{

namespace
{
    constexpr float hostRampSeconds = 0.05f;
    constexpr float glideSeconds = 0.03f;
    constexpr float characterFadeSeconds = 0.02f;
    constexpr float inputCeiling = 1000.0f;
    constexpr double minSampleRate = 8000.0;
    constexpr double maxSampleRate = 768000.0;
    constexpr double fallbackSampleRate = 48000.0;
    constexpr int maxPreparedBlock = 65536;
    constexpr float meterAttackSeconds = 0.03f;
    constexpr float meterReleaseSeconds = 0.35f;

    // -100 dB and below is true silence, not a gain of 0.00001; -20 dB gives 0.1.
    float outputGainFor (float dB) { return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f); }

    int characterIndex (int value) { return juce::jlimit (0, 3, value); }
} // namespace

void EchoEngine::prepare (double hostSampleRate, int samplesPerBlock, int channels)
{
    // Clamping would not mend a NaN, so non-finite rates take the fallback; a rate of 0 is finite
    // and becomes 8000.
    sampleRate = std::isfinite (hostSampleRate) ? juce::jlimit (minSampleRate, maxSampleRate, hostSampleRate) : fallbackSampleRate;
    maxBlock = juce::jlimit (1, maxPreparedBlock, samplesPerBlock);
    numChannels = juce::jlimit (1, 2, channels);

    const auto fs = (float) sampleRate;
    const auto fs2 = 2.0f * fs;
    const auto glideCoef = 1.0f - std::exp (-(float) EchoLoop::controlInterval / (glideSeconds * fs2));
    const auto fadeStep = 1.0f / (characterFadeSeconds * fs2);
    const auto wide = WideVectors::available();

    dry.prepare (fs, maxBlock, numChannels, glideCoef, fadeStep, wide);
    // Prepared after the dry path, whose latency it is given.
    loop.prepare (fs, maxBlock, numChannels, (float) dry.getLatencySamples(), glideCoef, fadeStep, wide);

    // These ramps step once per host sample, hence fs and not fs2: 2400 steps at 48 kHz.
    mixSmoothed.reset (fs, hostRampSeconds);
    outputGainSmoothed.reset (fs, hostRampSeconds);
    wetCompSmoothed.reset (fs, hostRampSeconds);
    prepared = true;
}

// Jumps to the settings without ramps. Storing the character keeps the next process() from
// starting a fade towards one already in force.
void EchoEngine::reset (const EchoSettings& settings)
{
    if (! prepared)
        return;

    loop.reset (settings);
    dry.reset (settings.drive);

    mixSmoothed.setCurrentAndTargetValue (settings.mix);
    outputGainSmoothed.setCurrentAndTargetValue (outputGainFor (settings.outputDb));
    wetCompSmoothed.setCurrentAndTargetValue (Warmth::compensationFor (settings.warmth));
    currentCharacter = characterIndex (settings.character);
    echoLevelState = 0.0f;
}

EchoEngine::Published EchoEngine::process (juce::AudioBuffer<float>& buffer, const EchoSettings& settings) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto numCh = juce::jmin (numChannels, buffer.getNumChannels());

    // A block longer than maxBlock is left untouched, and the caller gets the last published
    // values again.
    if (! prepared || n > maxBlock || n == 0 || numCh <= 0)
        return { echoLevelState, delayMsUsed };

    // A non-finite input sample is taken as silence, and absurdly loud ones
    // are held at +60 dBFS: either would otherwise overflow the 2x stages'
    // filters or the loop's saturators and stay in their state for good.
    for (int ch = 0; ch < numCh; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            // Written as a comparison (false for infinities and NaN) rather
            // than std::isfinite, so that the compiler can vectorise it.
            const auto x = data[i];
            const auto held = x < -inputCeiling ? -inputCeiling : (x > inputCeiling ? inputCeiling : x);
            data[i] = std::abs (x) <= std::numeric_limits<float>::max() ? held : 0.0f;
        }
    }

    const auto character = characterIndex (settings.character);
    // Compared after clamping, so 3 and 7 count as the same character and start no fade.
    if (character != currentCharacter)
    {
        loop.startCharacterFade();
        dry.startCharacterFade();
    }
    currentCharacter = character;

    loop.setControls (settings, character);
    wetCompSmoothed.setTargetValue (Warmth::compensationFor (settings.warmth));
    mixSmoothed.setTargetValue (settings.mix);
    outputGainSmoothed.setTargetValue (outputGainFor (settings.outputDb));

    // The dry path reads the input before the echo path overwrites it.
    dry.process (buffer, numCh, n, character, settings.drive);
    const auto peak = loop.process (buffer, numCh, n, character);
    processOutputStage (buffer, numCh, n, peak);

    delayMsUsed = settings.delayMs;
    return { echoLevelState, delayMsUsed };
}

// On entry the buffer holds the wet signal. The mix is equal-power: 0 is all dry, and 0.5 weights
// each side by 0.707. Only the wet part is soft limited, ahead of the output gain.
void EchoEngine::processOutputStage (juce::AudioBuffer<float>& buffer, int numCh, int n, float peak) noexcept
{
    constexpr auto quarterTurn = juce::MathConstants<float>::halfPi;
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = numCh > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto* dry0 = dry.getSignal (0);
    const auto* dry1 = numCh > 1 ? dry.getSignal (1) : nullptr;

    const auto mixSample = [&] (int i, float wetGain, float dryW, float gain)
    {
        out0[i] = (dry0[i] * dryW + softLimit (out0[i] * wetGain)) * gain;
        if (out1 != nullptr)
            out1[i] = (dry1[i] * dryW + softLimit (out1[i] * wetGain)) * gain;
    };

    // While one ramp moves, all three advance, once per sample rather than per channel, so that
    // both channels get the same gains.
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

    const auto level = juce::jlimit (0.0f, 1.0f, 2.0f * peak);
    const auto seconds = (float) n / (float) sampleRate;
    const auto tau = level > echoLevelState ? meterAttackSeconds : meterReleaseSeconds;
    // The step follows the block's duration, not the number of calls: 480 samples at 48 kHz are 10
    // ms, closing about 28 % of a rising gap but under 3 % of a falling one.
    echoLevelState += (level - echoLevelState) * (1.0f - std::exp (-seconds / tau));
}

// Scales the loop's remaining peak by the wet gains, leaving out the soft limit. Taking the louder
// end of each ramp keeps a fade in progress from making the result too low; the sine rises over a
// mix of 0 to 1, so the larger mix is the louder.
float EchoEngine::echoesStillToCome() const
{
    if (! prepared)
        return 0.0f;

    // At the level the mix, the warmth's compensation and the output gain
    // would give it, whichever of the ramps' ends is louder.
    constexpr auto quarterTurn = juce::MathConstants<float>::halfPi;
    const auto louder = [] (const auto& ramp) { return juce::jmax (ramp.getCurrentValue(), ramp.getTargetValue()); };
    return loop.peakStillToCome() * louder (wetCompSmoothed) * std::sin (louder (mixSmoothed) * quarterTurn) * louder (outputGainSmoothed);
}

} // namespace kasmo
