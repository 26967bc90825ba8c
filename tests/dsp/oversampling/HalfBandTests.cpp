#include "HalfBandFir.h"
#include "HalfBandIir.h"
#include "WideVectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using Oversampling = juce::dsp::Oversampling<float>;

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** Noise with clicks, silence and a loud stretch: the stages' states see
    large, small and exactly zero values. */
float testSignal (juce::Random& random, int position, int channel)
{
    if (position % 3000 > 2500)
        return 0.0f;
    if (position % 997 == 0)
        return channel == 0 ? 1.0f : -0.8f;
    return (position / 4000 % 2 == 0 ? 0.5f : 3.0f) * (2.0f * random.nextFloat() - 1.0f);
}

/** Runs our stage and the framework's side by side over many blocks, with the
    oversampled samples changed in between as the engine changes them, and
    checks every up and down sample bit for bit. */
template <typename Stage>
void expectSameAsFramework (Oversampling::FilterType type, int channels, const std::vector<int>& blockPattern)
{
    constexpr int maxBlock = 512;
    Stage ours;
    ours.prepare (channels, maxBlock);
    Oversampling theirs ((size_t) channels, 1, type, true, type == Oversampling::filterHalfBandFIREquiripple);
    theirs.initProcessing (maxBlock);
    EXPECT_EQ (ours.getLatencyInSamples(), theirs.getLatencyInSamples());

    juce::Random random (42);
    juce::AudioBuffer<float> inOurs (channels, maxBlock), inTheirs (channels, maxBlock);
    int position = 0;

    for (int b = 0; position < 20000; ++b)
    {
        if (b == 30)
        {
            ours.reset();
            theirs.reset();
        }

        const auto n = blockPattern[(size_t) b % blockPattern.size()];
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto x = testSignal (random, position + i, ch);
                inOurs.setSample (ch, i, x);
                inTheirs.setSample (ch, i, x);
            }

        juce::dsp::AudioBlock<float> blockOurs (inOurs.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
        juce::dsp::AudioBlock<float> blockTheirs (inTheirs.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
        auto upOurs = ours.processSamplesUp (blockOurs);
        auto upTheirs = theirs.processSamplesUp (blockTheirs);
        ASSERT_EQ (upOurs.getNumSamples(), (size_t) (2 * n));

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 2 * n; ++i)
            {
                const auto a = upOurs.getSample (ch, i), t = upTheirs.getSample (ch, i);
                ASSERT_TRUE (sameBits (a, t)) << "up, channel " << ch << ", block " << b << ", sample " << i << ": " << a << " vs " << t;

                // What the echo loop might leave there instead.
                const auto changed = std::tanh (1.7f * a) - 0.25f * a;
                upOurs.setSample (ch, i, changed);
                upTheirs.setSample (ch, i, changed);
            }

        ours.processSamplesDown (blockOurs);
        theirs.processSamplesDown (blockTheirs);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (inOurs.getSample (ch, i), inTheirs.getSample (ch, i)))
                    << "down, channel " << ch << ", block " << b << ", sample " << i;

        position += n;
    }
}

const std::vector<int> blockPatterns[] = { { 512 }, { 1 }, { 37, 1, 500, 64, 3, 512, 2, 129 } };
} // namespace

/** expectSameAsFramework() for one and two channels, every block pattern and
    every instruction set this processor has (the stages choose theirs when
    they are prepared). */
template <typename Stage>
void expectSameAsFrameworkEverywhere (Oversampling::FilterType type)
{
    for (auto level : { kasmo::VectorLevel::baseline, kasmo::VectorLevel::avx, kasmo::VectorLevel::avx512 })
    {
        if (! kasmo::WideVectors::has (level))
            continue;

        kasmo::WideVectors::limitTo (level);
        for (const auto channels : { 1, 2 })
            for (const auto& pattern : blockPatterns)
            {
                SCOPED_TRACE (juce::String (kasmo::WideVectors::nameOf (level)) + ", " + juce::String (channels) + " channels, blocks of "
                              + juce::String (pattern.front()) + (pattern.size() > 1 ? " and others" : ""));
                expectSameAsFramework<Stage> (type, channels, pattern);
            }
    }
    kasmo::WideVectors::limitTo (kasmo::VectorLevel::avx512);
}

TEST (HalfBand, FirStagesEqualTheFrameworksBitForBit)
{
    expectSameAsFrameworkEverywhere<kasmo::HalfBandFir> (Oversampling::filterHalfBandFIREquiripple);
}

TEST (HalfBand, IirStagesEqualTheFrameworksBitForBit)
{
    expectSameAsFrameworkEverywhere<kasmo::HalfBandIir> (Oversampling::filterHalfBandPolyphaseIIR);
}

TEST (HalfBand, AFirKeptCurrentRoundTripsLaterAsIfItHadRunThroughout)
{
    // While Dry Drive is idle the engine only keeps the FIR's memories
    // current; when it comes up, the round trip must sound exactly as the
    // framework's, which ran on every block. Blocks shorter and longer than
    // what the filters remember, switching back and forth.
    constexpr int maxBlock = 512;
    kasmo::HalfBandFir ours;
    ours.prepare (2, maxBlock);
    Oversampling theirs (2, 1, Oversampling::filterHalfBandFIREquiripple, true, true);
    theirs.initProcessing (maxBlock);

    juce::Random random (9);
    juce::AudioBuffer<float> inOurs (2, maxBlock), inTheirs (2, maxBlock);
    const int blocks[] = { 512, 7, 300, 1, 64, 39, 40, 512, 3, 200 };
    int position = 0;

    for (int b = 0; b < 60; ++b)
    {
        const auto n = blocks[b % 10];
        const auto keptOnly = b % 3 != 2;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto x = testSignal (random, position + i, ch);
                inOurs.setSample (ch, i, x);
                inTheirs.setSample (ch, i, x);
            }

        juce::dsp::AudioBlock<float> blockOurs (inOurs.getArrayOfWritePointers(), 2, (size_t) n);
        juce::dsp::AudioBlock<float> blockTheirs (inTheirs.getArrayOfWritePointers(), 2, (size_t) n);
        theirs.processSamplesUp (blockTheirs);
        theirs.processSamplesDown (blockTheirs);

        if (keptOnly)
        {
            ours.keepCurrent (blockOurs);
        }
        else
        {
            ours.processSamplesUp (blockOurs);
            ours.processSamplesDown (blockOurs);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (inOurs.getSample (ch, i), inTheirs.getSample (ch, i))) << "block " << b << ", sample " << i;
        }

        position += n;
    }
}

TEST (HalfBand, LatenciesAreTheEnginesFigures)
{
    kasmo::HalfBandFir fir;
    kasmo::HalfBandIir iir;
    fir.prepare (2, 64);
    iir.prepare (2, 64);

    // An integer latency for the dry path, so that no fractional delay is
    // needed to report it; the echo path's is shorter.
    EXPECT_EQ (fir.getLatencyInSamples(), 49.0f);
    EXPECT_NEAR (iir.getLatencyInSamples(), 3.137321f, 1.0e-5f);
}
