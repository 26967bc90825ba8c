#include "HalfBandIir.h"
#include "HalfBandDesign.h"
#include "WideVectors.h"

#include <algorithm>
#include <cstring>

namespace kasmo
{

namespace
{
/** The wavefront's sixteen lanes hold four sections of both chains. */
constexpr int wavefrontGroups = 4;

/** The host samples a wavefront runs through at a time: its scratch holds them. */
constexpr int wavefrontPiece = 256;

/** The sections of both chains of one direction, stepped as a wavefront:
    section j in lanes of its own (a group of four: lanes 0 and 1 the direct
    chain's channels, 2 and 3 the delayed chain's). At step t, section j
    works on sample t - j, taking what section j - 1 gave at the step before:
    every section steps at once, and what one step waits for from the one
    before is a single section's arithmetic, not the whole chain's. Each
    section does the framework's arithmetic in its order: out = a * in + m,
    then m = in - a * out.

    The groups stay four vectors of their own rather than lanes of one wide
    vector: moving a group's output on to the next section is then no
    instruction at all, where a permute across a wide vector would lengthen
    the chain from one step to the next. */
struct Wavefront
{
    Lanes alpha[wavefrontGroups], memory[wavefrontGroups], output[wavefrontGroups] {};

    KASMO_INLINE Wavefront (const Lanes* alphas, const Lanes* memories) noexcept
    {
        std::copy (alphas, alphas + wavefrontGroups, alpha);
        std::copy (memories, memories + wavefrontGroups, memory);
    }

    KASMO_INLINE void keepMemories (Lanes* memories) const noexcept { std::copy (memory, memory + wavefrontGroups, memories); }

    /** One step: x into the first section. At the edges of a run of n
        samples, only the sections working on one of its samples (0 <= t - j
        < n) keep their memories; the others' belong to samples before the
        run or after it. */
    template <bool edge>
    KASMO_INLINE void step (Lanes x, int t, int n) noexcept
    {
        Lanes in[wavefrontGroups];
        in[0] = x;
        for (int j = 1; j < wavefrontGroups; ++j)
            in[j] = output[j - 1];

        for (int j = 0; j < wavefrontGroups; ++j)
        {
            const auto out = alpha[j] * in[j] + memory[j];
            if (! edge || (t - j >= 0 && t - j < n))
                memory[j] = in[j] - alpha[j] * out;
            output[j] = out;
        }
    }

    /** The four groups of output. */
    KASMO_INLINE void storeOutput (float* destination) const noexcept
    {
        for (int j = 0; j < wavefrontGroups; ++j)
            std::memcpy (destination + 4 * j, &output[j], sizeof (Lanes));
    }
};

/** Runs steps[0 ... n + depth - 1) through a wavefront of the given depth
    (the sections of the longer chain), leaving the sixteen lanes of output
    of step t at outputs + 16 t: section j's output for sample s at step s + j. */
template <typename Chains>
KASMO_INLINE void runWavefront (Chains& c, const Lanes* steps, float* outputs, int n) noexcept
{
    // A run shorter than the wavefront is deep costs fewer steps one sample
    // at a time, each through every section, the outputs laid out the same.
    if (n < wavefrontGroups)
    {
        for (int t = 0; t < n; ++t)
        {
            auto in = steps[t];
            for (int j = 0; j < c.direct; ++j)
            {
                const auto out = c.alpha[j] * in + c.memory[j];
                c.memory[j] = in - c.alpha[j] * out;
                std::memcpy (outputs + 16 * (t + j) + 4 * j, &out, sizeof (Lanes));
                in = out;
            }
        }
        return;
    }

    Wavefront wavefront (c.alpha, c.memory);
    const auto depth = c.direct;
    const auto total = n + depth - 1;
    const auto plainFrom = depth - 1;

    int t = 0;
    for (; t < total && ! (t >= plainFrom && t < n); ++t)
    {
        wavefront.step<true> (steps[t], t, n);
        wavefront.storeOutput (outputs + 16 * t);
    }
    for (; t < n; ++t)
    {
        wavefront.step<false> (steps[t], t, n);
        wavefront.storeOutput (outputs + 16 * t);
    }
    for (; t < total; ++t)
    {
        wavefront.step<true> (steps[t], t, n);
        wavefront.storeOutput (outputs + 16 * t);
    }

    wavefront.keepMemories (c.memory);
}

/** n samples up: in1 and out1 are null for one channel. */
template <typename Chains>
KASMO_INLINE void upsampleRun (Chains& c, const float* in0, const float* in1, float* out0, float* out1, int n, Lanes* steps,
                               float* outputs) noexcept
{
    for (int start = 0; start < n; start += wavefrontPiece)
    {
        const auto count = juce::jmin (wavefrontPiece, n - start);

        // Both chains take each host sample.
        for (int t = 0; t < count; ++t)
        {
            const auto x0 = in0[start + t];
            const auto x1 = in1 != nullptr ? in1[start + t] : 0.0f;
            steps[t] = Lanes { x0, x1, x0, x1 };
        }
        for (int t = count; t < count + wavefrontGroups; ++t)
            steps[t] = Lanes {};

        runWavefront (c, steps, outputs, count);

        // The direct chain gives the even samples, the delayed one the odd,
        // each from its last section.
        const auto* even = outputs + 20 * (c.direct - 1);
        const auto* odd = outputs + 20 * (c.delayed - 1) + 2;
        auto* to0 = out0 + 2 * start;
        for (int s = 0; s < count; ++s)
        {
            to0[2 * s] = even[16 * s];
            to0[2 * s + 1] = odd[16 * s];
        }
        if (out1 != nullptr)
        {
            auto* to1 = out1 + 2 * start;
            for (int s = 0; s < count; ++s)
            {
                to1[2 * s] = even[16 * s + 1];
                to1[2 * s + 1] = odd[16 * s + 1];
            }
        }
    }
}

/** n samples down: in1 and out1 are null for one channel. */
template <typename Chains>
KASMO_INLINE void downsampleRun (Chains& c, float* delays, const float* in0, const float* in1, float* out0, float* out1, int n,
                                 Lanes* steps, float* outputs) noexcept
{
    for (int start = 0; start < n; start += wavefrontPiece)
    {
        const auto count = juce::jmin (wavefrontPiece, n - start);

        // The even samples go through the direct chain, the odd through the delayed one.
        const auto* from0 = in0 + 2 * start;
        const auto* from1 = in1 != nullptr ? in1 + 2 * start : nullptr;
        for (int t = 0; t < count; ++t)
            steps[t] = Lanes { from0[2 * t], from1 != nullptr ? from1[2 * t] : 0.0f, from0[2 * t + 1], from1 != nullptr ? from1[2 * t + 1] : 0.0f };
        for (int t = count; t < count + wavefrontGroups; ++t)
            steps[t] = Lanes {};

        runWavefront (c, steps, outputs, count);

        // The delayed chain's result waits one sample.
        const auto* direct = outputs + 20 * (c.direct - 1);
        const auto* delayed = outputs + 20 * (c.delayed - 1) + 2;
        for (int ch = 0; ch < (out1 != nullptr ? 2 : 1); ++ch)
        {
            auto* to = (ch == 0 ? out0 : out1) + start;
            auto delay = delays[ch];
            for (int s = 0; s < count; ++s)
            {
                to[s] = (delay + direct[16 * s + ch]) * 0.5f;
                delay = delayed[16 * s + ch];
            }
            delays[ch] = delay;
        }
    }
}

/** Both runs once for each instruction set: the same arithmetic, encoded for each. */
template <typename Chains>
void upsampleBaseline (Chains& c, const float* in0, const float* in1, float* out0, float* out1, int n, Lanes* steps, float* outputs) noexcept
{
    upsampleRun (c, in0, in1, out0, out1, n, steps, outputs);
}

template <typename Chains>
void downsampleBaseline (Chains& c, float* delays, const float* in0, const float* in1, float* out0, float* out1, int n, Lanes* steps,
                         float* outputs) noexcept
{
    downsampleRun (c, delays, in0, in1, out0, out1, n, steps, outputs);
}

#if KASMO_WIDE_VECTORS
template <typename Chains>
KASMO_WIDE void upsampleWide (Chains& c, const float* in0, const float* in1, float* out0, float* out1, int n, Lanes* steps, float* outputs) noexcept
{
    upsampleRun (c, in0, in1, out0, out1, n, steps, outputs);
    KASMO_LEAVE_WIDE();
}

template <typename Chains>
KASMO_WIDE void downsampleWide (Chains& c, float* delays, const float* in0, const float* in1, float* out0, float* out1, int n, Lanes* steps,
                                float* outputs) noexcept
{
    downsampleRun (c, delays, in0, in1, out0, out1, n, steps, outputs);
    KASMO_LEAVE_WIDE();
}

template <typename Chains>
KASMO_WIDEST void upsampleWidest (Chains& c, const float* in0, const float* in1, float* out0, float* out1, int n, Lanes* steps,
                                  float* outputs) noexcept
{
    upsampleRun (c, in0, in1, out0, out1, n, steps, outputs);
    KASMO_LEAVE_WIDE();
}

template <typename Chains>
KASMO_WIDEST void downsampleWidest (Chains& c, float* delays, const float* in0, const float* in1, float* out0, float* out1, int n,
                                    Lanes* steps, float* outputs) noexcept
{
    downsampleRun (c, delays, in0, in1, out0, out1, n, steps, outputs);
    KASMO_LEAVE_WIDE();
}
#endif

/** Runs a stage's sections on a copy in locals, which the compiler can
    keep in registers, and keeps only their memories. */
template <typename Chains, typename Run>
void runOnCopy (Chains& kept, Run&& run) noexcept
{
    auto chains = kept;
    run (chains);
    for (int s = 0; s < chains.direct; ++s)
        kept.memory[s] = chains.memory[s];
}
} // namespace

HalfBandIir::Chains HalfBandIir::design (float transitionWidth, float stopbandDb)
{
    // The framework's sections, in its order: the direct path's, then the
    // delayed path's after its plain one-sample delay; the first half
    // (rounded up) forms the direct chain.
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    juce::Array<float> coefficients;
    for (int i = 0; i < structure.directPath.size(); ++i)
        coefficients.add (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        coefficients.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    Chains c;
    c.delayed = coefficients.size() / 2;
    c.direct = coefficients.size() - c.delayed;
    jassert (c.direct <= wavefrontGroups);

    for (int n = 0; n < c.direct; ++n)
    {
        const auto delayedAlpha = n < c.delayed ? coefficients[c.direct + n] : 0.0f;
        c.alpha[n] = Lanes { coefficients[n], coefficients[n], delayedAlpha, delayedAlpha };
    }

    return c;
}

void HalfBandIir::prepare (int channels, int block)
{
    numChannels = juce::jlimit (1, 2, channels);
    maxBlock = juce::jmax (1, block);
    level = WideVectors::widest();
    up = design (halfBandDesign::transitionWidthUp, halfBandDesign::stopbandUpDb);
    down = design (halfBandDesign::transitionWidthDown, halfBandDesign::stopbandDownDb);

    // The framework works the latency out from the phase of the whole
    // design; it is asked for it rather than told.
    latency = juce::dsp::Oversampling<float> (1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false).getLatencyInSamples();

    oversampled.setSize (numChannels, 2 * maxBlock);
    steps.assign ((size_t) (wavefrontPiece + wavefrontGroups), Lanes {});
    stepOutputs.assign ((size_t) (16 * (wavefrontPiece + wavefrontGroups)), 0.0f);
    reset();
}

void HalfBandIir::reset() noexcept
{
    for (auto* chains : { &up, &down })
        for (auto& m : chains->memory)
            m = Lanes {};
    delayDown[0] = delayDown[1] = 0.0f;
    oversampled.clear();
}

juce::dsp::AudioBlock<float> HalfBandIir::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto n = (int) input.getNumSamples();
    const auto channels = juce::jmin ((int) input.getNumChannels(), numChannels);
    jassert (n <= maxBlock);

    const auto* in0 = input.getChannelPointer (0);
    const auto* in1 = channels > 1 ? input.getChannelPointer (1) : nullptr;
    auto* out0 = oversampled.getWritePointer (0);
    auto* out1 = channels > 1 ? oversampled.getWritePointer (1) : nullptr;
    runOnCopy (up, [&] (auto& chains) {
#if KASMO_WIDE_VECTORS
        if (level == VectorLevel::avx512)
            return upsampleWidest (chains, in0, in1, out0, out1, n, steps.data(), stepOutputs.data());
        if (level == VectorLevel::avx)
            return upsampleWide (chains, in0, in1, out0, out1, n, steps.data(), stepOutputs.data());
#endif
        upsampleBaseline (chains, in0, in1, out0, out1, n, steps.data(), stepOutputs.data());
    });

    return juce::dsp::AudioBlock<float> (oversampled).getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) (2 * n));
}

void HalfBandIir::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto n = (int) output.getNumSamples();
    const auto channels = juce::jmin ((int) output.getNumChannels(), numChannels);
    jassert (n <= maxBlock);

    const auto* in0 = oversampled.getReadPointer (0);
    const auto* in1 = channels > 1 ? oversampled.getReadPointer (1) : nullptr;
    auto* out0 = output.getChannelPointer (0);
    auto* out1 = channels > 1 ? output.getChannelPointer (1) : nullptr;
    runOnCopy (down, [&] (auto& chains) {
#if KASMO_WIDE_VECTORS
        if (level == VectorLevel::avx512)
            return downsampleWidest (chains, delayDown, in0, in1, out0, out1, n, steps.data(), stepOutputs.data());
        if (level == VectorLevel::avx)
            return downsampleWide (chains, delayDown, in0, in1, out0, out1, n, steps.data(), stepOutputs.data());
#endif
        downsampleBaseline (chains, delayDown, in0, in1, out0, out1, n, steps.data(), stepOutputs.data());
    });
}

} // namespace kasmo
