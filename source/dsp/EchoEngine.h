#pragma once

#include "DryPath.h"
#include "EchoLoop.h"
#include "EchoSettings.h"
#include "OutputStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kasmo
{

/**
    Kasmo Echo's sound: the echo path (EchoLoop) and the dry path (DryPath)
    at twice the host's rate, the character cross-fades, and the output
    stage (OutputStage) that mixes them.

    A value type of its own: it knows nothing of parameters, hosts or
    bypass. Its owner reads the controls into EchoSettings once per chunk
    and hands over chunks of at most the prepared block size.

    prepare() allocates; reset() and process() run on the audio thread and
    never allocate, lock or wait.
*/
class EchoEngine
{
public:
    /** The host rates the engine runs at; prepare() holds others to them.
        Below the lowest, the saturators' filters would turn unstable. */
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
    /** The longest chunk prepare() accepts. */
    static constexpr int maxBlockSize = 65536;

    /** What a chunk gives the window. */
    struct Published
    {
        /** The echo signal's smoothed level, 0 to 1. */
        float echoLevel = 0.0f;
        /** The delay time the chunk used, in milliseconds. */
        float delayMs = 0.0f;
    };

    /** Sizes everything for a host rate, a largest chunk and 1 or 2 channels.
        A rate that is not a number counts as 48 kHz, others are held between
        minSampleRate and maxSampleRate; the chunk size is held between 1 and
        maxBlockSize. Call reset() after it. Allocates. */
    void prepare (double sampleRate, int maxBlock, int numChannels);

    /** Clears all state and jumps every ramp and glide to the settings. */
    void reset (const EchoSettings& settings);

    /** Renders one chunk in place: the first 1 or 2 channels of the buffer,
        at most the prepared block size of samples. Does nothing, and
        publishes what the last chunk did, before prepare() and for an empty
        or oversized chunk. */
    Published process (juce::AudioBuffer<float>& buffer, const EchoSettings& settings) noexcept;

    /** The latency of the whole engine, in host samples, at every rate. */
    int latencySamples() const noexcept { return dry.getLatencySamples(); }

    /** The rate and the largest chunk prepare() settled on. */
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlock() const noexcept { return maxBlock; }

    /** The loudest echo still on its way round the loop, at the level it
        would reach the output: what an offline render waits for before it
        ends a tail. Scans the delay lines: never from the audio thread. */
    float echoesStillToCome() const;

protected:
    /** process() with another loop over the echo path's oversampled samples
        in place of the compiled ones, for a class derived from this one: the
        tests' engine runs their reference loop, written sample by sample,
        through it. */
    Published process (juce::AudioBuffer<float>& buffer, const EchoSettings& settings, EchoLoop::Runner loopRunner) noexcept;

private:
    /** The echo loop, with its process() that takes another loop within
        reach of the engine alone. */
    struct Loop : EchoLoop
    {
        using EchoLoop::process;
    };

    Loop loop;
    DryPath dry;
    OutputStage output;
    float delayMsUsed = EchoSettings().delayMs;
    int currentCharacter = 0;
    double sampleRate = 48000.0;
    int maxBlock = 0;
    int numChannels = 2;
    bool prepared = false;
};

} // namespace kasmo
