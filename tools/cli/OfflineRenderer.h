#pragma once

#include "HostPlayHead.h"
#include "KasmoEchoProcessor.h"

#include <functional>
#include <memory>
#include <optional>

namespace kasmo::cli
{

/**
    Runs a processor over a whole signal the way a host bounces a track
    offline: one prepareToPlay, then processBlock block after block, with a
    play head that carries the tempo when one is given.

    The output lines up with the input sample for sample: the processor's
    reported latency is taken off its start, as a host with delay
    compensation plays it. After the input the processor hears silence for
    the tail: a fixed length, or until the output has died away.

    The block size never changes the result: the processor's output does not
    depend on how the host cuts the signal into blocks, and the automatic
    tail looks at the echo loop only at fixed points of the signal.
*/
class OfflineRenderer
{
public:
    /** How long the output goes on after the input ends. */
    struct Tail
    {
        /** Until the echo loop has died away: the output has stayed below
            quietLevel for quietSeconds and no echo still on its way round
            the loop would reach it; at most the processor's own tail length. */
        bool automatic = true;

        /** The fixed tail in seconds, when not automatic. */
        double seconds = 0.0;
    };

    struct Settings
    {
        int blockSize = 512;
        /** The host's tempo; none means no play head at all. */
        std::optional<double> bpm;
        Tail tail;
    };

    /** The automatic tail's threshold: -90 dBFS. */
    static constexpr float quietLevel = 3.1622776e-5f;
    /** How long the output must stay below quietLevel before the tail may end. */
    static constexpr double quietSeconds = 0.1;
    /** How often, after the input, the automatic tail looks into the echo loop. */
    static constexpr double checkSeconds = 0.05;
    /** A tail that ends at its limit while echoes still sound fades out over
        its last this long (all of it, when shorter), to end on silence. */
    static constexpr double fadeSeconds = 0.05;

    /** What a render gave. */
    struct Result
    {
        /** Output frames written. */
        juce::int64 frames = 0;
        /** Input frames read: fewer than asked when the source ended early. */
        juce::int64 inputFrames = 0;
        /** True when the tail reached its limit while echoes still sounded,
            and so faded out; level is then their peak, linear. */
        bool cut = false;
        float level = 0.0f;
    };

    /** Fills up to numFrames frames of the input's channels; returns how many,
        fewer only at the end of the input. */
    using Source = std::function<int (float* const* channels, int numFrames)>;

    /** Takes numFrames frames of every output channel. */
    using Sink = std::function<void (const float* const* channels, int numFrames)>;

    /** Told how many output frames are done, about every block. */
    using Progress = std::function<void (juce::int64 framesDone)>;

    /** Sets the processor's layout for the number of input channels (mono in,
        stereo out, or stereo in and out), its play head and its rate, and
        prepares it. Throws CommandError when the layout is not accepted. */
    OfflineRenderer (KasmoEchoProcessor& processor, double sampleRate, int numInputChannels, const Settings& settings);
    ~OfflineRenderer();

    int getNumOutputChannels() const noexcept { return numOutputs; }
    int getLatencySamples() const noexcept { return latency; }

    /** The most output frames a render of an input of the given length can give. */
    juce::int64 getMaximumLength (juce::int64 inputFrames) const noexcept;

    /** Renders the whole input and its tail. */
    Result render (juce::int64 inputFrames, const Source& source, const Sink& sink, const Progress& progress = {});

    /** Renders a whole signal held in memory; the result has the output's
        channels. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input);

private:
    KasmoEchoProcessor& processor;
    double sampleRate;
    Settings settings;
    int numInputs;
    int numOutputs;
    int latency = 0;
    std::unique_ptr<HostPlayHead> playHead;

    JUCE_DECLARE_NON_COPYABLE (OfflineRenderer)
};

} // namespace kasmo::cli
