#pragma once

#include "HalfBandFir.h"
#include "SetUpFor.h"
#include "Warmth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kasmo
{

/**
    The dry signal on its way to the mix: aligned with the latency the
    plug-in reports, and through "Dry Drive" (the saturator of the echo loop,
    at twice the rate, between the linear-phase FIR 2x stage's up and down
    filters) whenever that is up. While Dry Drive is idle, a plain ring gives
    the dry signal bit for bit, and the FIR stage only keeps its memories
    current, so that Dry Drive comes up without a click.

    prepare() allocates; the rest runs on the audio thread and never
    allocates, locks or waits.
*/
class DryPath
{
public:
    /** Sizes the stage, the buffer and the ring for a host rate, a largest
        chunk and 1 or 2 channels, and clears them.
        @param glideCoefficient Dry Drive's glide step per run of samples
        @param fadeStepToUse    how far a character cross-fade moves per oversampled sample
        @param wide             whether the runs compiled for AVX run */
    void prepare (float hostSampleRate, int maxBlock, int numChannels, float glideCoefficient, float fadeStepToUse, bool wide);

    /** Clears all state and jumps Dry Drive to the given amount. */
    void reset (float drive) noexcept;

    /** The latency of the FIR stage, which the whole plug-in reports. */
    int getLatencySamples() const noexcept { return latencySamples; }

    /** Lets the saturators' old character fade out while the new one starts
        from silence; only while Dry Drive is up. */
    void startCharacterFade() noexcept;

    /** Takes a chunk's input (the first numChannels channels) and makes the
        chunk's dry signal, delayed by the latency. */
    void process (const juce::AudioBuffer<float>& input, int numChannels, int numSamples, int character, float drive) noexcept;

    /** The dry signal of the last chunk. */
    const float* getSignal (int channel) const noexcept { return dryBuffer.getReadPointer (channel); }

private:
    /** Dry Drive over the oversampled dry signal (right is null for one
        channel); inlined into the baseline and the AVX versions below, so
        that each is compiled for its own instruction set. */
    KASMO_INLINE void drive (float* left, float* right, int numSamples, int character, float amount) noexcept;
    void driveBaseline (float* left, float* right, int numSamples, int character, float amount) noexcept;
    KASMO_WIDE void driveWide (float* left, float* right, int numSamples, int character, float amount) noexcept;

    HalfBandFir stage;
    std::array<Warmth, 2> dryWarmth;
    std::array<Warmth, 2> dryWarmthOld;
    float driveSmoothed = 0.0f;
    float driveCoef = 0.01f;
    float dryFade = 0.0f;
    float fadeStep = 0.001f;
    int latencySamples = 0;
    juce::AudioBuffer<float> dryBuffer;
    std::array<std::vector<float>, 2> dryDelayRing;
    int dryRingMask = 0;
    int dryRingWrite = 0;
    bool wideRuns = false;
    // What the saturators are set up for: amount, character.
    SetUpFor<float, int> saturatorsSetUp;
};

} // namespace kasmo
