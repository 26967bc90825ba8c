#pragma once

#include "Inline.h"
#include "Lanes.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace kasmo
{

/**
    2x oversampling through the framework's equiripple half-band FIR design at
    its maximum quality (the filters and the latency of one 2x stage of
    juce::dsp::Oversampling<float> with filterHalfBandFIREquiripple), with the
    same interface: processSamplesUp() returns the oversampled block, which may
    be changed in place before processSamplesDown() filters it back.

    Exact: every output sample is the framework's, bit for bit, for any block
    sizes. Each output is summed in the framework's order (the pairs of taps
    from the outermost in, then the centre tap); only the layout differs. The
    framework shifts its whole tap memory for every sample; here the inputs of
    a block follow the previous ones in one flat history, so each output reads
    its window where it lies, and four consecutive outputs (eight where the
    processor has AVX) are worked out side by side in vector lanes, each lane
    its own sum in the same order.

    prepare() allocates; the processing calls never do. Audio thread only,
    after prepare().
*/
class HalfBandFir
{
public:
    /** Designs the filters and sizes the buffers for the given channels and
        host block size; clears the state. Allocates. */
    void prepare (int numChannels, int maxBlock);

    /** Clears the filters' memories. */
    void reset() noexcept;

    /** The latency of the round trip, in host samples (an integer: 49). */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Upsamples n <= maxBlock samples of each of the block's channels; the
        result, 2n samples per channel, lives here until the next call. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Filters the oversampled samples back down into the block's n samples. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    /** For a block whose way up and down nobody listens to: only keeps its
        input. The next processSamplesUp() first works out, from the inputs
        kept, the oversampled samples that the way down remembers, and leaves
        both filters' memories exactly as if every block had made the round
        trip: the next full round trip sounds as if it had. */
    void keepCurrent (const juce::dsp::AudioBlock<const float>& input) noexcept;

private:
    /** One direction's filter: the taps at even distances from the ends,
        outermost first, and the centre tap. */
    struct Taps
    {
        std::vector<float> pairs;
        float centre = 0.0f;
        int span = 0; // even-spaced inputs one output reaches over
        int centreOffset = 0;
    };

    static Taps design (float transitionWidth, float stopbandDb);

    /** Each output i of a run: the sum over pairs of (window[i + k] +
        window[i + span - 1 - k]) times the k-th pair tap, from 0 upwards, then,
        unless centre is null, plus centre[i] times the centre tap. */
    static void convolve (const Taps& taps, bool wide, const float* window, const float* centre, float* out, int outStride, int n) noexcept;

    /** One channel of n host samples up into the oversampled buffer. */
    void upChannel (int channel, const float* in, int n) noexcept;

    /** The way up of one channel's n inputs already in its history after
        the span before them, into the oversampled buffer; then the history
        moves on by n. */
    void upFromHistory (int channel, int n) noexcept;

    /** What keepCurrent() left of one channel for the next round trip: the
        way up and into the way down's memories of the inputs kept. */
    void catchUp (int channel) noexcept;

    /** Moves the inputs kept, with the span before them, to the front of the
        channel's history. */
    void moveKeptToFront (int channel) noexcept;

    /** One channel of n host samples' worth of oversampled input into the
        way down; filters them into output when given. */
    void downChannel (int channel, const float* in, int n, float* output) noexcept;

    Taps up, down;
    bool wide = false;
    int numChannels = 0;
    int maxBlock = 0;
    float latency = 0.0f;

    // Per channel: the inputs of the stage going up (twice the host's, as the
    // framework scales them) behind the last span - 1 of the previous block;
    // the even oversampled samples going down, likewise; and the odd ones,
    // which only the centre tap reads, a fixed number of samples late.
    std::vector<std::vector<float>> upHistory, downHistory, oddHistory;
    int oddDelay = 0;
    // The inputs keepCurrent() kept of each channel behind the span, at most
    // as many as the way down remembers, and where they end in its history:
    // they go in behind each other, and move to the front only when the
    // history is full, or when the way up takes them.
    int remembered = 0;
    std::vector<int> kept, keptEnd;
    int historyRoom = 0;
    juce::AudioBuffer<float> oversampled;
};

} // namespace kasmo
