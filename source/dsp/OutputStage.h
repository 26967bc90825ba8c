#pragma once

#include "EchoSettings.h"
#include "SetUpFor.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kasmo
{

/**
    The last stage of the engine: the equal-power mix of the dry signal and
    the echoes, the echoes' level compensation for the warmth and their soft
    limiter, the output gain, and the smoothed echo level that the window's
    lamp shows. Every gain ramps over 50 ms.

    prepare() may allocate; the rest runs on the audio thread.
*/
class OutputStage
{
public:
    void prepare (double sampleRate);

    /** Jumps every ramp to the settings and the level to 0. */
    void reset (const EchoSettings& settings) noexcept;

    /** The chunk's targets; the gains are worked out again only when their
        settings move. */
    void setTargets (const EchoSettings& settings) noexcept;

    /** Mixes the dry signal into the echoes in buffer (the first numChannels
        channels, numSamples samples) and moves the echo level towards the
        echo's peak of the chunk. */
    void process (juce::AudioBuffer<float>& buffer, const float* const* dry, int numChannels, int numSamples, float echoPeak) noexcept;

    /** The echo signal's smoothed level, 0 to 1. */
    float getEchoLevel() const noexcept { return echoLevel; }

    /** The gain the echoes get, at whichever end of its ramps is louder. */
    float echoGain() const noexcept;

private:
    /** The warmth's compensation and the output gain for the settings. */
    void workOutGains (const EchoSettings& settings) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetCompSmoothed;
    float echoLevel = 0.0f;
    float sampleRate = 48000.0f;
    // The gains, and the warmth and the output level they were worked out for.
    float compensation = 1.0f, outputGain = 1.0f;
    SetUpFor<float> compensationSetUp, outputGainSetUp;
};

} // namespace kasmo
