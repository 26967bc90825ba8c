#pragma once

#include "EchoSettings.h"
#include "SetUpFor.h"
#include "WideVectors.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kasmo
{

/**
    The last stage of the engine: the equal-power mix of the dry signal and
    the echoes, the echoes' level compensation for the warmth and their soft
    limiter, the output gain, and the smoothed echo level that the window's
    lamp shows. Every gain ramps over 50 ms.

    While the gains stand still (the usual case), the mix runs over batches
    of samples in a version for each instruction set; the loop of one sample
    at a time that the ramps need is the plain reference it must equal, and
    the tests compare them.

    prepare() may allocate; the rest runs on the audio thread.
*/
class OutputStage
{
public:
    /** Sets the ramps' lengths for the rate; the settled mix uses at most
        the given instruction set. */
    void prepare (double sampleRate, VectorLevel level = VectorLevel::baseline);

    /** Jumps every ramp to the settings and the level to 0. */
    void reset (const EchoSettings& settings) noexcept;

    /** The chunk's targets; the gains are worked out again only when their
        settings move. */
    void setTargets (const EchoSettings& settings) noexcept;

    /** Mixes the dry signal into the echoes in buffer (the first numChannels
        channels, numSamples samples) and moves the echo level towards the
        echo's peak of the chunk. */
    void process (juce::AudioBuffer<float>& buffer, const float* const* dry, int numChannels, int numSamples, float echoPeak) noexcept;

    /** The mix of one channel, in place, with gains that stand still: the
        echoes limited and scaled by wetGain, plus the dry signal scaled by
        dryGain, all times gain. In batches of the given instruction set. */
    static void mix (VectorLevel level, float* echoes, const float* dry, int numSamples, float wetGain, float dryGain, float gain) noexcept;

    /** mix() one sample at a time: the plain reference it must equal. */
    static void mixOneByOne (float* echoes, const float* dry, int numSamples, float wetGain, float dryGain, float gain) noexcept;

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
    VectorLevel vectorLevel = VectorLevel::baseline;
    // The gains, and the warmth and the output level they were worked out for.
    float compensation = 1.0f, outputGain = 1.0f;
    SetUpFor<float> compensationSetUp, outputGainSetUp;
    // The mix law's gains while the ramps stand still, for the mix and the
    // compensation they were worked out for.
    float settledWetGain = 0.0f, settledDryGain = 1.0f;
    SetUpFor<float, float> settledLawSetUp;

    /** How far the echo level moves towards a rising or a falling level in
        a chunk, for the chunk length it was worked out for. */
    struct MeterStep
    {
        float step = 0.0f;
        SetUpFor<int> setUp;
    };
    MeterStep meterRise, meterFall;
};

} // namespace kasmo
