#include "HalfBandIir.h"
#include "HalfBandDesign.h"
#include "WideVectors.h"

namespace kasmo
{

namespace
{
/** The input of each chain through its sections: returns lanes 0 and 1
    through the direct chain; afterDelayedChain holds lanes 2 and 3
    through the delayed one. */
template <typename Chains>
KASMO_INLINE Lanes runChains (Chains& c, Lanes input, Lanes& afterDelayedChain) noexcept
{
    // Each section, as the framework writes it: out = a * in + m, then
    // m = in - a * out.
    for (int n = 0; n < c.delayed; ++n)
    {
        const auto output = c.alpha[n] * input + c.memory[n];
        c.memory[n] = input - c.alpha[n] * output;
        input = output;
    }

    afterDelayedChain = input;

    // A direct chain one section longer: its result is read from lanes 0
    // and 1 only. The delayed lanes run the section with a coefficient of
    // 0, a plain one-sample delay whose result is never read, so that no
    // lane choice lies in the way of the section's recursion.
    if (c.direct > c.delayed)
    {
        const auto n = c.direct - 1;
        const auto output = c.alpha[n] * input + c.memory[n];
        c.memory[n] = input - c.alpha[n] * output;
        input = output;
    }

    return input;
}

/** n samples up: in1 and out1 are null for one channel. */
template <typename Chains>
KASMO_INLINE void upsampleRun (Chains& chains, const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto x0 = in0[i];
        const auto x1 = in1 != nullptr ? in1[i] : 0.0f;
        Lanes delayedResult;
        const auto y = runChains (chains, Lanes { x0, x1, x0, x1 }, delayedResult);

        // The direct chain gives the even samples, the delayed one the odd.
        out0[2 * i] = y[0];
        out0[2 * i + 1] = delayedResult[2];
        if (out1 != nullptr)
        {
            out1[2 * i] = y[1];
            out1[2 * i + 1] = delayedResult[3];
        }
    }
}

/** n samples down: in1 and out1 are null for one channel. */
template <typename Chains>
KASMO_INLINE void downsampleRun (Chains& chains, float* delays, const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    auto delay0 = delays[0], delay1 = delays[1];

    for (int i = 0; i < n; ++i)
    {
        // The even samples go through the direct chain, the odd through
        // the delayed one, whose result waits one sample.
        Lanes delayedResult;
        const auto y = runChains (chains, Lanes { in0[2 * i], in1 != nullptr ? in1[2 * i] : 0.0f, in0[2 * i + 1], in1 != nullptr ? in1[2 * i + 1] : 0.0f },
                                  delayedResult);
        out0[i] = (delay0 + y[0]) * 0.5f;
        delay0 = delayedResult[2];
        if (out1 != nullptr)
        {
            out1[i] = (delay1 + y[1]) * 0.5f;
            delay1 = delayedResult[3];
        }
    }

    delays[0] = delay0;
    delays[1] = delay1;
}

/** Both runs once more, compiled for AVX. */
template <typename Chains>
KASMO_WIDE void upsampleRunWide (Chains& chains, const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    upsampleRun (chains, in0, in1, out0, out1, n);
    KASMO_LEAVE_WIDE();
}

template <typename Chains>
KASMO_WIDE void downsampleRunWide (Chains& chains, float* delays, const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    downsampleRun (chains, delays, in0, in1, out0, out1, n);
    KASMO_LEAVE_WIDE();
}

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
    jassert (c.direct <= maxSections);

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
    wide = WideVectors::widest() >= VectorLevel::avx;
    up = design (halfBandDesign::transitionWidthUp, halfBandDesign::stopbandUpDb);
    down = design (halfBandDesign::transitionWidthDown, halfBandDesign::stopbandDownDb);

    // The framework works the latency out from the phase of the whole
    // design; it is asked for it rather than told.
    latency = juce::dsp::Oversampling<float> (1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false).getLatencyInSamples();

    oversampled.setSize (numChannels, 2 * maxBlock);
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
        if (wide)
            upsampleRunWide (chains, in0, in1, out0, out1, n);
        else
            upsampleRun (chains, in0, in1, out0, out1, n);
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
        if (wide)
            downsampleRunWide (chains, delayDown, in0, in1, out0, out1, n);
        else
            downsampleRun (chains, delayDown, in0, in1, out0, out1, n);
    });
}

} // namespace kasmo
