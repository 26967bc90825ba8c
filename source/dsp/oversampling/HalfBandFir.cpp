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

    // Coming down, the filter remembers the last span - 1 even samples and
    // the last oddDelay odd ones: keepCurrent() keeps this many inputs.
    remembered = juce::jmax (down.span - 1, oddDelay);

    // A run through the filters is a block, or the inputs kept. The history
    // going up has room for many small blocks of inputs kept behind each
    // other before they must move.
    const auto longestRun = juce::jmax (maxBlock, remembered);
    const auto historyLength = [longestRun] (int behind) { return (size_t) (behind + longestRun + 3); };
    constexpr int roomForKeeping = 1024;
    historyRoom = (int) historyLength (up.span - 1 + remembered + roomForKeeping);
    upHistory.assign ((size_t) numChannels, std::vector<float> ((size_t) historyRoom));
    downHistory.assign ((size_t) numChannels, std::vector<float> (historyLength (down.span - 1)));
    oddHistory.assign ((size_t) numChannels, std::vector<float> (historyLength (oddDelay)));
    oversampled.setSize (numChannels, 2 * longestRun);
    kept.assign ((size_t) numChannels, 0);
    keptEnd.assign ((size_t) numChannels, up.span - 1);
    reset();
}

void HalfBandFir::reset() noexcept
{
    for (auto* histories : { &upHistory, &downHistory, &oddHistory })
        for (auto& h : *histories)
            std::fill (h.begin(), h.end(), 0.0f);
    oversampled.clear();
    std::fill (kept.begin(), kept.end(), 0);
    std::fill (keptEnd.begin(), keptEnd.end(), up.span - 1);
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

void HalfBandFir::upChannel (int channel, const float* in, int n) noexcept
{
    auto* newest = upHistory[(size_t) channel].data() + up.span - 1;
    for (int i = 0; i < n; ++i)
        newest[i] = 2.0f * in[i];

    upFromHistory (channel, n);
}

void HalfBandFir::upFromHistory (int channel, int n) noexcept
{
    // Even outputs: the full filter. Odd outputs: the centre tap alone
    // (every other tap between them is zero in a half-band design).
    auto* history = upHistory[(size_t) channel].data();
    auto* out = oversampled.getWritePointer (channel);
    convolve (up, wide, history, nullptr, out, 2, n);
    for (int i = 0; i < n; ++i)
        out[2 * i + 1] = history[i + up.centreOffset] * up.centre;

    std::copy (history + n, history + n + up.span - 1, history);
}

void HalfBandFir::catchUp (int channel) noexcept
{
    // Every oversampled sample depends only on the inputs in its filter's
    // reach, so working out the kept inputs' now gives what working them
    // out block by block gave; the way down's memories then hold the same.
    moveKeptToFront (channel);
    auto& count = kept[(size_t) channel];
    upFromHistory (channel, count);
    downChannel (channel, oversampled.getReadPointer (channel), count, nullptr);
    count = 0;
    keptEnd[(size_t) channel] = up.span - 1;
}

void HalfBandFir::moveKeptToFront (int channel) noexcept
{
    auto* history = upHistory[(size_t) channel].data();
    auto& end = keptEnd[(size_t) channel];
    const auto length = up.span - 1 + kept[(size_t) channel];
    if (end > length)
        std::copy (history + end - length, history + end, history);
    end = length;
}

void HalfBandFir::downChannel (int channel, const float* in, int n, float* output) noexcept
{
    auto* evens = downHistory[(size_t) channel].data();
    auto* odds = oddHistory[(size_t) channel].data();
    for (int i = 0; i < n; ++i)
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
    {
        if (kept[(size_t) ch] > 0)
            catchUp (ch);
        upChannel (ch, input.getChannelPointer ((size_t) ch), n);
    }

    return juce::dsp::AudioBlock<float> (oversampled).getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) (2 * n));
}

void HalfBandFir::keepCurrent (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto n = (int) input.getNumSamples();
    const auto channels = juce::jmin ((int) input.getNumChannels(), numChannels);
    jassert (n <= maxBlock);

    // The inputs go behind those kept before, as the way up would take them;
    // of all the inputs kept only the last ones reach what the way down
    // remembers, with the span before them.
    for (int ch = 0; ch < channels; ++ch)
    {
        if (keptEnd[(size_t) ch] + n > historyRoom)
            moveKeptToFront (ch);

        auto& end = keptEnd[(size_t) ch];
        auto* newest = upHistory[(size_t) ch].data() + end;
        const auto* in = input.getChannelPointer ((size_t) ch);
        for (int i = 0; i < n; ++i)
            newest[i] = 2.0f * in[i];

        end += n;
        kept[(size_t) ch] = juce::jmin (remembered, kept[(size_t) ch] + n);
    }
}

void HalfBandFir::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto n = (int) output.getNumSamples();
    const auto channels = juce::jmin ((int) output.getNumChannels(), numChannels);
    jassert (n <= maxBlock);

    for (int ch = 0; ch < channels; ++ch)
        downChannel (ch, oversampled.getReadPointer (ch), n, output.getChannelPointer ((size_t) ch));
}

} // namespace kasmo
