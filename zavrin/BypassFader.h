#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zavrin
{

/**
    Splits host blocks into chunks no longer than the prepared block size, runs
    the engine on every chunk, and blends the engine's output with the dry
    input delayed by the reported latency.

    Switching between the host's active and bypassed block calls becomes a
    linear 20 ms cross-fade. The engine keeps running while bypassed, so its
    echoes and modulation carry on when the effect comes back.

    The dry ring keeps a copy of the input so that bypass stays aligned with
    the latency the host already compensates for.

    Everything here runs on the audio thread except prepare(), which the host
    never overlaps with block processing. Nothing allocates after prepare().
*/
class BypassFader
{
public:
    /** What the fader needs to know about its processor, read once per block. */
    struct Host
    {
        int latencySamples = 0;
        int inputChannels = 0;
        int outputChannels = 0;
    };

    /** A non-owning reference to the engine: processes one chunk in place. */
    class Engine
    {
    public:
        /** The callable must outlive the call it is passed to. */
        template <typename Callable>
        Engine (const Callable& callable) noexcept // NOLINT: implicit by design
            : context (&callable),
              call ([] (const void* c, juce::AudioBuffer<float>& chunk) { (*static_cast<const Callable*> (c)) (chunk); })
        {
        }

        void operator() (juce::AudioBuffer<float>& chunk) const { call (context, chunk); }

    private:
        const void* context;
        void (*call) (const void*, juce::AudioBuffer<float>&);
    };

    /** Sizes the rings and the capture buffer and completes any fade at once.
        Allocates: call from prepareToPlay only. */
    void prepare (double sampleRate, int samplesPerBlock, int latencySamples);

    /** The host's active block call: fades towards the processed signal. */
    void processBlock (juce::AudioBuffer<float>& buffer, const Host& host, Engine engine);

    /** The host's bypassed block call: fades towards the delayed dry input. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, const Host& host, Engine engine);

    /** The block operation shared by both calls. */
    void processBlockWithFade (juce::AudioBuffer<float>& buffer, const Host& host, Engine engine);

    /** Current weight of the processed signal: 0 = dry only, 1 = processed only. */
    float getGain() const noexcept { return gain; }
    float getGainStep() const noexcept { return gainStep; }
    int getMaxBlock() const noexcept { return maxBlock; }
    int getRingSize() const noexcept { return ringMask + 1; }
    int getWriteIndex() const noexcept { return writeIndex; }

    static constexpr float fadeSeconds = 0.02f;

private:
    void fadeChunk (juce::AudioBuffer<float>& chunk, int numChannels, int dryDelay);

    std::vector<float> dryRing[2];
    juce::AudioBuffer<float> dryCapture;
    int maxBlock = 512;
    int ringMask = 0;
    int writeIndex = 0;
    float gain = 1.0f;
    float targetGain = 1.0f;
    float gainStep = 0.001f;
};

} // namespace zavrin
