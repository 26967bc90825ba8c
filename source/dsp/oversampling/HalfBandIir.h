#pragma once

#include "Inline.h"
#include "Lanes.h"
#include "WideVectors.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace kasmo
{

/**
    2x oversampling through the framework's polyphase IIR half-band design at
    its maximum quality (the allpass sections and the latency of one 2x stage
    of juce::dsp::Oversampling<float> with filterHalfBandPolyphaseIIR), with
    the same interface: processSamplesUp() returns the oversampled block, which
    may be changed in place before processSamplesDown() filters it back.

    Exact: every output sample is the framework's, bit for bit, for any block
    sizes. Each allpass section does the framework's arithmetic in its order;
    only the work is laid out differently. The framework runs the direct and
    the delayed chain of sections one after the other, one channel after the
    other; they never depend on each other within a sample, so here all four
    (two chains of two channels) run side by side in four vector lanes: lanes
    0 and 1 the direct chain of channels 0 and 1, lanes 2 and 3 the delayed
    chain. And the sections run as a wavefront: while a section works on a
    sample, the next section works on the sample before, so that all of them
    step at once, in sixteen lanes (one instruction for AVX-512).

    prepare() allocates; the processing calls never do. Audio thread only,
    after prepare().
*/
class HalfBandIir
{
public:
    /** Designs the filters and sizes the buffers for one or two channels and
        the given host block size; clears the state. Allocates. */
    void prepare (int numChannels, int maxBlock);

    /** Clears the filters' memories. */
    void reset() noexcept;

    /** The latency of the round trip, in host samples (about 3.14). */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Upsamples n <= maxBlock samples of each of the block's channels; the
        result, 2n samples per channel, lives here until the next call. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Filters the oversampled samples back down into the block's n samples. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

private:
    static constexpr int maxSections = 4;

    /** One direction's sections: the coefficients of both chains side by side
        (the delayed chain's in lanes 2 and 3), the chains' lengths, and the
        sections' memories. */
    struct Chains
    {
        Lanes alpha[maxSections] {};
        Lanes memory[maxSections] {};
        int direct = 0;
        int delayed = 0;
    };

    static Chains design (float transitionWidth, float stopbandDb);

    Chains up, down;
    float delayDown[2] {};
    VectorLevel level = VectorLevel::baseline;
    // The wavefront's inputs and outputs, step by step.
    std::vector<Lanes> steps;
    std::vector<float> stepOutputs;
    int numChannels = 0;
    int maxBlock = 0;
    float latency = 0.0f;
    juce::AudioBuffer<float> oversampled;
};

} // namespace kasmo
