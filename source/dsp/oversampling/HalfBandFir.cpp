#include "HalfBandFir.h"
#include "HalfBandDesign.h"
#include "Lanes.h"
#include "WideVectors.h"

#include <algorithm>
#include <cstring>

namespace kasmo
{

namespace
{
#if KASMO_WIDE_VECTORS
/** The same sums eight outputs at a time in a LanePair, the width of
    AVX, for processors with AVX (the same IEEE additions and
    multiplications, so the same bits). */
KASMO_WIDE void convolveEight (const float* pairTaps, int numPairs, int last, float centreTap,
                               const float* window, const float* centre, float* out, int outStride, int count) noexcept
{
    LanePair a, b;

    for (int i = 0; i < count; i += 8)
    {
        LanePair sum {};
        for (int k = 0; k < numPairs; ++k)
        {
            std::memcpy (&a, window + i + k, sizeof (a));
            std::memcpy (&b, window + i + last - k, sizeof (b));
            sum += (a + b) * pairTaps[k];
        }
        if (centre != nullptr)
        {
            std::memcpy (&a, centre + i, sizeof (a));
            sum += a * centreTap;
        }

        for (int lane = 0; lane < 8; ++lane)
            out[(i + lane) * outStride] = sum[lane];
    }

    KASMO_LEAVE_WIDE();
}
#endif
} // namespace

HalfBandFir::Taps HalfBandFir::design (float transitionWidth, float stopbandDb)
{
    const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto* fir = coefficients->getRawCoefficients();
    const auto n = (int) coefficients->getFilterOrder() + 1;
    const auto half = n / 2;

    // The design has 4m + 3 taps: the inputs sit in the even places of the
    // framework's memory, and the odd places hold zeros it never reads.
    jassert (n % 4 == 3);

    Taps taps;
    for (int k = 0; k < half; k += 2)
        taps.pairs.push_back (fir[k]);
    taps.centre = fir[half];
    taps.span = (n + 1) / 2;
    taps.centreOffset = (half + 1) / 2;
    return taps;
}

void HalfBandFir::prepare (int channels, int block)
{
    numChannels = juce::jmax (1, channels);
    maxBlock = juce::jmax (1, block);
    wide = WideVectors::widest() >= VectorLevel::avx;
    up = design (halfBandDesign::transitionWidthUp, halfBandDesign::stopbandUpDb);
    down = design (halfBandDesign::transitionWidthDown, halfBandDesign::stopbandDownDb);

    // The framework's round trip: half of both orders in oversampled samples,
    // over the factor of two.
    const auto orders = (float) (2 * up.span - 2 + 2 * down.span - 2);
    latency = orders * 0.5f / 2.0f;

    // Coming down, the framework keeps the odd samples in a ring that hands
    // each one back to the centre tap this many host samples later.
    oddDelay = (down.span - 1) / 2 + 1;

    const auto historyLength = [this] (int behind) { return (size_t) (behind + maxBlock + 3); };
    upHistory.assign ((size_t) numChannels, std::vector<float> (historyLength (up.span - 1)));
    downHistory.assign ((size_t) numChannels, std::vector<float> (historyLength (down.span - 1)));
    oddHistory.assign ((size_t) numChannels, std::vector<float> (historyLength (oddDelay)));
    oversampled.setSize (numChannels, 2 * maxBlock);
    reset();
}

void HalfBandFir::reset() noexcept
{
    for (auto* histories : { &upHistory, &downHistory, &oddHistory })
        for (auto& h : *histories)
            std::fill (h.begin(), h.end(), 0.0f);
    oversampled.clear();
}

void HalfBandFir::convolve (const Taps& taps, bool wide, const float* window, const float* centre, float* out, int outStride, int n) noexcept
{
    const auto numPairs = (int) taps.pairs.size();
    const auto* pairTaps = taps.pairs.data();
    const auto last = taps.span - 1;
    int i = 0;

#if KASMO_WIDE_VECTORS
    if (wide)
    {
        const auto eights = n / 8 * 8;
        convolveEight (pairTaps, numPairs, last, taps.centre, window, centre, out, outStride, eights);
        i = eights;
    }
#else
    juce::ignoreUnused (wide);
#endif

    // Four consecutive outputs at a time, one per lane.
    for (; i + 4 <= n; i += 4)
    {
        Lanes sum {};
        for (int k = 0; k < numPairs; ++k)
            sum += (lanes::load (window + i + k) + lanes::load (window + i + last - k)) * pairTaps[k];
        if (centre != nullptr)
            sum += lanes::load (centre + i) * taps.centre;

        for (int lane = 0; lane < 4; ++lane)
            out[(i + lane) * outStride] = sum[lane];
    }

    for (; i < n; ++i)
    {
        auto sum = 0.0f;
        for (int k = 0; k < numPairs; ++k)
            sum += (window[i + k] + window[i + last - k]) * pairTaps[k];
        if (centre != nullptr)
            sum += centre[i] * taps.centre;
        out[i * outStride] = sum;
    }
}

void HalfBandFir::upChannel (int channel, const float* in, int n, int first) noexcept
{
    auto* history = upHistory[(size_t) channel].data();
    auto* newest = history + up.span - 1;
    for (int i = 0; i < n; ++i)
        newest[i] = 2.0f * in[i];

    // Even outputs: the full filter. Odd outputs: the centre tap alone
    // (every other tap between them is zero in a half-band design).
    auto* out = oversampled.getWritePointer (channel);
    convolve (up, wide, history + first, nullptr, out + 2 * first, 2, n - first);
    for (int i = first; i < n; ++i)
        out[2 * i + 1] = history[i + up.centreOffset] * up.centre;

    std::copy (history + n, history + n + up.span - 1, history);
}

void HalfBandFir::downChannel (int channel, const float* in, int n, int first, float* output) noexcept
{
    auto* evens = downHistory[(size_t) channel].data();
    auto* odds = oddHistory[(size_t) channel].data();
    for (int i = first; i < n; ++i)
    {
        evens[down.span - 1 + i] = in[2 * i];
        odds[oddDelay + i] = in[2 * i + 1];
    }

    if (output != nullptr)
        convolve (down, wide, evens, odds, output, 1, n);

    std::copy (evens + n, evens + n + down.span - 1, evens);
    std::copy (odds + n, odds + n + oddDelay, odds);
}

juce::dsp::AudioBlock<float> HalfBandFir::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto n = (int) input.getNumSamples();
    const auto channels = juce::jmin ((int) input.getNumChannels(), numChannels);
    jassert (n <= maxBlock);

    for (int ch = 0; ch < channels; ++ch)
        upChannel (ch, input.getChannelPointer ((size_t) ch), n, 0);

    return juce::dsp::AudioBlock<float> (oversampled).getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) (2 * n));
}

void HalfBandFir::keepCurrent (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto n = (int) input.getNumSamples();
    const auto channels = juce::jmin ((int) input.getNumChannels(), numChannels);
    jassert (n <= maxBlock);

    // Coming down, the filter remembers only the last span - 1 even samples
    // and the last oddDelay odd ones; going up, only those are worked out.
    const auto remembered = juce::jmin (n, juce::jmax (down.span - 1, oddDelay));
    const auto first = n - remembered;

    for (int ch = 0; ch < channels; ++ch)
    {
        upChannel (ch, input.getChannelPointer ((size_t) ch), n, first);
        downChannel (ch, oversampled.getReadPointer (ch), n, first, nullptr);
    }
}

void HalfBandFir::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto n = (int) output.getNumSamples();
    const auto channels = juce::jmin ((int) output.getNumChannels(), numChannels);
    jassert (n <= maxBlock);

    for (int ch = 0; ch < channels; ++ch)
        downChannel (ch, oversampled.getReadPointer (ch), n, 0, output.getChannelPointer ((size_t) ch));
}

} // namespace kasmo
