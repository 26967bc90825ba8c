#pragma once

#include "EchoLoopState.h"
#include "EchoSettings.h"
#include "HalfBandIir.h"
#include "Lanes.h"
#include "TptCascade.h"
#include "Warmth.h"
#include "WideVectors.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace kasmo
{

struct EchoLoopCore;

/**
    The echo path, at twice the host's rate: the polyphase IIR 2x stage up,
    the feedback loop, and down again. Per oversampled sample the loop reads
    both delay lines with the glided delay and the wobble, crosses them over
    for ping-pong, filters (tone, then low cut), adds the input to the
    feedback, saturates ("Warmth"), limits, and writes the result back; the
    unfiltered taps are the echo signal.

    The loop works across time wherever nothing depends on the sample before:
    the wobble's sines, the delay reads, the saturators' tanh and the limiter
    run over batches of consecutive samples, 4, 8 or 16 floats to an
    instruction (the baseline, AVX and AVX-512 versions, chosen when
    preparing). Only the recursions (the filters, the saturators' memories,
    the wobble's phases and drift) run sample by sample, both channels side
    by side in vector lanes. Every version gives the same output bit for bit
    as the sample-by-sample reference the tests keep. What the loop keeps
    from one sample to the next is an EchoLoopState, which it works on in
    place.

    prepare() allocates; everything else runs on the audio thread and never
    allocates, locks or waits.
*/
class EchoLoop : private EchoLoopState
{
public:
    using EchoLoopState::controlInterval;
    using EchoLoopState::maxCutoffRatio;

    /** The loop's passes run over stretches of at most this many samples:
        while no glide moves, a stretch spans several control intervals.
        Where a read reaches back less far than that to a sample the stretch
        itself writes, the stretch is split. */
    static constexpr int longestStretch = 2 * controlInterval;

    /** Chunks of at most this many oversampled samples run one sample at a
        time (runOneByOne). */
    static constexpr int longestOneByOne = 8;

    // The loop's design: glides, ramps, filters, the wobble.
    static constexpr float delayGlideSeconds = 0.12f;
    static constexpr float feedbackRampSeconds = 0.05f;
    static constexpr float wobbleRampSeconds = 0.1f;
    static constexpr float filterResonance = 0.6f;
    static constexpr float toneSnapHz = 0.5f;
    static constexpr float warmthSnap = 0.0001f;
    static constexpr float maxWowSeconds = 0.0035f;
    static constexpr float maxFlutterSeconds = 0.00012f;
    /** A read reaches back at least this far, so that the slot about to be
        written is never read. */
    static constexpr float minimumDelaySamples = 2.0f;
    static constexpr std::array<juce::int64, 2> wobbleSeeds { 1234, 1311 };
    static constexpr std::array<float, 2> wowStartPhases { 0.0f, 1.3f };
    static constexpr std::array<float, 2> flutterStartPhases { 0.0f, 2.21f };

    /** What a character does to the loop besides its saturation: the upper
        limit of the tone filter, and the wobble it adds, as a share of the
        "wobble" amount (the depth stays capped at the full amount). The
        limit glides and the boost ramps when the character changes. */
    struct CharacterTraits
    {
        float toneLimitHz;
        float wobbleBoost;
    };

    static constexpr float openToneLimitHz = 40000.0f;
    static constexpr float bbdToneLimitHz = 6000.0f;
    static constexpr float bbdWobbleBoostMax = 0.25f;

    /** One row per character, in the order of Warmth::Character. */
    static constexpr CharacterTraits characterTraits[] = {
        { openToneLimitHz, 0.0f },             // Tube
        { openToneLimitHz, 0.0f },             // Tape
        { openToneLimitHz, 0.0f },             // Iron
        { bbdToneLimitHz, bbdWobbleBoostMax }, // BBD: darker, and more wobble
    };
    static_assert (std::size (characterTraits) == Warmth::characterCount, "a row of traits for every character");

    /** The traits of a character, or of the nearest one to a number that is none. */
    static constexpr const CharacterTraits& traitsOf (int character) noexcept
    {
        return characterTraits[Warmth::characterFrom (character)];
    }

    /** The largest wobble boost of any character: a boost ramps by this
        much over a character cross-fade's time. */
    static constexpr float largestWobbleBoost = [] {
        auto largest = 0.0f;
        for (const auto& traits : characterTraits)
            largest = traits.wobbleBoost > largest ? traits.wobbleBoost : largest;
        return largest;
    }();

    /** Sizes the stage, the delay lines and the rings for a host rate, a
        largest chunk and 1 or 2 channels, and clears them.
        @param dryLatency       the dry path's latency in host samples, which
                                the echo path matches
        @param glideCoefficient the warmth and filter glides' step per control update
        @param fadeStepToUse    how far a character cross-fade moves per oversampled sample
        @param level            the widest instruction set the loop may use */
    void prepare (float hostSampleRate, int maxBlock, int numChannels, float dryLatency, float glideCoefficient, float fadeStepToUse,
                  VectorLevel level);

    /** Jumps every ramp and glide to the settings and starts the next chunk
        on the set delay. */
    void reset (const EchoSettings& settings);

    /** The old saturators fade out with their old character while the new
        ones start from silence. */
    void startCharacterFade() noexcept;

    /** The chunk's targets: the delay, the glides and ramps, the filters.
        Sets up again only what the last chunk did not leave as asked. */
    void setControls (const EchoSettings& settings, int character) noexcept;

    /** Runs the first numChannels channels of a chunk through the echo path,
        in place; returns the peak of the delay taps. */
    float process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int character) noexcept;

    /** The peak of what the delay lines hold within reach of their reads:
        the echoes still on their way. Scans: not for the audio thread. */
    float peakStillToCome() const;

    /** A loop over a chunk of oversampled samples in place of the compiled
        ones, on the loop's state: left and right hold the upsampled input
        (right is silence for one channel) and receive the delay taps;
        returns the peak of the taps. */
    using Runner = float (*) (EchoLoopState& state, float* left, float* right, int numSamples, bool stereo, int character);

protected:
    /** process() with the given loop in place of the compiled ones: the
        engine's seam for its tests, which run a loop written sample by
        sample, to be read, against the compiled ones. */
    float process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int character, Runner runner) noexcept;

private:
    /** The part of the loop that runs sample by sample, over a part of a
        stretch, for a character and an old one (see EchoLoop.cpp). */
    using CoreFunction = void (*) (EchoLoopCore&, const float* const* inputs, float* saturated, int numSamples) noexcept;

    /** The loop over a chunk, with or without ping-pong, batches of W floats;
        core runs the saturators of the chunk's character (and the old one's
        during a cross-fade). Inlined into the baseline, AVX and AVX-512
        versions below, so that each is compiled for its own instruction set. */
    template <int W, bool pingPongOn>
    KASMO_INLINE float runFor (float* left, float* right, int numSamples, bool stereo, int character, CoreFunction core) noexcept;

    /** The loop one sample at a time, each channel by itself, with the plain
        building blocks (WobbleSource::next(), DelayLine::read(), the filter
        steps, Warmth::process(), softLimit()), on the state in place: for
        chunks too short for the batches to pay for setting themselves up. */
    float runOneByOne (float* left, float* right, int numSamples, bool stereo, int character) noexcept;

    /** How many samples the loop's next stretch runs, with the control
        update (which changes the chunk's coefficients and filters) when one
        is due at its start; steps the chunk's control counter. */
    KASMO_INLINE int planStretch (int remaining, int character, int& counter, Warmth& coefficients, TptCascade& filters) noexcept;

    template <bool pingPongOn>
    float runBaseline (float* left, float* right, int numSamples, bool stereo, int character, CoreFunction core) noexcept;
    template <bool pingPongOn>
    KASMO_WIDE float runWide (float* left, float* right, int numSamples, bool stereo, int character, CoreFunction core) noexcept;
    template <bool pingPongOn>
    KASMO_WIDEST float runWidest (float* left, float* right, int numSamples, bool stereo, int character, CoreFunction core) noexcept;
    using CompiledLoop = float (EchoLoop::*) (float*, float*, int, bool, int, CoreFunction) noexcept;

    HalfBandIir stage;
    /** The silent input of the second lane when there is only one channel,
        one chunk of oversampled samples long. */
    std::vector<float> idleLane;
    VectorLevel level = VectorLevel::baseline;
};

} // namespace kasmo
