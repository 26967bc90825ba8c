#include "EchoEngine.h"

#include "WideVectors.h"

#include <cmath>
#include <limits>

namespace kasmo
{

namespace
{
constexpr float glideSeconds = 0.03f;
constexpr float characterFadeSeconds = 0.02f;
constexpr float inputCeiling = 1000.0f;
constexpr double fallbackSampleRate = 48000.0;
} // namespace

void EchoEngine::prepare (double hostSampleRate, int samplesPerBlock, int channels)
{
    sampleRate = std::isfinite (hostSampleRate) ? juce::jlimit (minSampleRate, maxSampleRate, hostSampleRate) : fallbackSampleRate;
    maxBlock = juce::jlimit (1, maxBlockSize, samplesPerBlock);
    numChannels = juce::jlimit (1, 2, channels);

    const auto fs = (float) sampleRate;
    const auto fs2 = 2.0f * fs;
    const auto glideCoef = 1.0f - std::exp (-(float) EchoLoop::controlInterval / (glideSeconds * fs2));
    const auto fadeStep = 1.0f / (characterFadeSeconds * fs2);
    const auto level = WideVectors::widest();

    dry.prepare (fs, maxBlock, numChannels, glideCoef, fadeStep, level >= VectorLevel::avx);
    loop.prepare (fs, maxBlock, numChannels, (float) dry.getLatencySamples(), glideCoef, fadeStep, level);

    output.prepare (sampleRate, level);
    prepared = true;
}

void EchoEngine::reset (const EchoSettings& settings)
{
    if (! prepared)
        return;

    loop.reset (settings);
    dry.reset (settings.drive);

    output.reset (settings);
    currentCharacter = Warmth::characterFrom (settings.character);
}

EchoEngine::Published EchoEngine::process (juce::AudioBuffer<float>& buffer, const EchoSettings& settings) noexcept
{
    return process (buffer, settings, nullptr);
}

EchoEngine::Published EchoEngine::process (juce::AudioBuffer<float>& buffer, const EchoSettings& settings, EchoLoop::Runner loopRunner) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto numCh = juce::jmin (numChannels, buffer.getNumChannels());

    if (! prepared || n > maxBlock || n == 0 || numCh <= 0)
        return { output.getEchoLevel(), delayMsUsed };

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

    const auto character = Warmth::characterFrom (settings.character);
    if (character != currentCharacter)
    {
        loop.startCharacterFade();
        dry.startCharacterFade();
    }
    currentCharacter = character;

    loop.setControls (settings, character);
    output.setTargets (settings);

    // The dry path reads the input before the echo path overwrites it.
    dry.process (buffer, numCh, n, character, settings.drive);
    const auto peak = loop.process (buffer, numCh, n, character, loopRunner);
    const float* const drySignal[] = { dry.getSignal (0), numCh > 1 ? dry.getSignal (1) : nullptr };
    output.process (buffer, drySignal, numCh, n, peak);

    delayMsUsed = settings.delayMs;
    return { output.getEchoLevel(), delayMsUsed };
}

float EchoEngine::echoesStillToCome() const
{
    if (! prepared)
        return 0.0f;

    // At the level the mix, the warmth's compensation and the output gain
    // would give it.
    return loop.peakStillToCome() * output.echoGain();
}

} // namespace kasmo
