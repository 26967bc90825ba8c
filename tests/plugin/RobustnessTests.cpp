#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
bool allFinite (const juce::AudioBuffer<float>& b, int from, int to)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, 0.8f * (random.nextFloat() - 0.5f));
    return b;
}
} // namespace

TEST (Robustness, NonFiniteInputDoesNotBreakTheEchoes)
{
    for (auto heavy : { false, true })
    {
        auto p = makeProcessor (48000.0, 256);
        setParam (*p, "time", 30.0f);
        setParam (*p, "mix", 0.5f);
        if (heavy)
        {
            setParam (*p, "drive", 1.0f);
            setParam (*p, "warmth", 1.0f);
            setParam (*p, "pingpong", 1.0f);
            setParam (*p, "feedback", 1.1f);
        }
        p->prepareToPlay (48000.0, 256);

        auto in = noise (2, 48000, 8);
        in.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
        in.setSample (1, 5001, std::numeric_limits<float>::infinity());
        in.setSample (0, 7000, -std::numeric_limits<float>::infinity());
        in.setSample (1, 7000, std::numeric_limits<float>::max());

        const auto out = render (*p, in, 256);

        // The bad samples pass the latency-aligned dry path once at most;
        // after that every output is finite again, and the echoes go on.
        EXPECT_TRUE (allFinite (out, 8000, out.getNumSamples())) << heavy;
        EXPECT_GT (out.getRMSLevel (0, 40000, 8000), 0.05f);
        EXPECT_LT (out.getMagnitude (0, 8000, 40000), 4.0f);
    }
}

TEST (Robustness, NonFiniteParameterValuesAreHarmless)
{
    // A host's automation may hand any parameter NaN or an infinity, in its
    // normalised form or through a saved state. Neither reaches the engine:
    // the sound stays finite, and the echoes go on once good values return.
    const char* floats[] = { "time", "feedback", "mix", "warmth", "tone", "lowcut", "wobble", "output", "drive" };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    auto p = makeProcessor (48000.0, 256);
    setParam (*p, "time", 30.0f);
    setParam (*p, "mix", 0.5f);
    auto in = noise (2, 4800, 3);

    for (const auto value : bad)
        for (auto* parameterId : floats)
        {
            auto* param = p->apvts.getParameter (parameterId);
            param->setValueNotifyingHost (value);
            const auto raw = getParam (*p, parameterId);
            EXPECT_TRUE (std::isfinite (raw)) << parameterId << " " << value;
            EXPECT_TRUE (std::isfinite (param->getValue())) << parameterId << " " << value;
            EXPECT_GE (raw, param->getNormalisableRange().start) << parameterId;
            EXPECT_LE (raw, param->getNormalisableRange().end) << parameterId;
            EXPECT_TRUE (allFinite (render (*p, in, 256), 0, in.getNumSamples())) << parameterId << " " << value;
        }

    // A whole chunk of automation gone wrong at once, under the host's bypass too.
    for (auto* parameterId : floats)
        p->apvts.getParameter (parameterId)->setValueNotifyingHost (bad[0]);
    EXPECT_TRUE (allFinite (render (*p, in, 256, true), 0, in.getNumSamples()));

    setParam (*p, "time", 30.0f);
    setParam (*p, "mix", 0.5f);
    setParam (*p, "feedback", 0.5f);
    setParam (*p, "output", 0.0f);
    const auto out = render (*p, noise (2, 48000, 4), 256);
    EXPECT_TRUE (allFinite (out, 0, out.getNumSamples()));
    EXPECT_GT (out.getRMSLevel (0, 24000, 24000), 0.05f);
}

TEST (Robustness, AnyPreparationAHostMayAskForWorks)
{
    // Rates and block sizes that no host should send still give a working,
    // finite processor rather than a crash or a filter gone unstable.
    const struct
    {
        double rate;
        int block;
    } cases[] = { { std::numeric_limits<double>::quiet_NaN(), 512 }, { 0.0, 0 }, { -44100.0, -5 }, { std::numeric_limits<double>::infinity(), 64 }, { 1.0e12, std::numeric_limits<int>::max() }, { 100.0, 1 } };

    for (const auto& c : cases)
    {
        auto p = makeProcessor (48000.0, 512);
        setParam (*p, "tone", 18000.0f);
        setParam (*p, "feedback", 0.9f);
        p->prepareToPlay (c.rate, c.block);
        EXPECT_EQ (p->getLatencySamples(), 49) << c.rate << " " << c.block;

        const auto out = render (*p, noise (2, 3000, 5), 300);
        EXPECT_TRUE (allFinite (out, 0, out.getNumSamples())) << c.rate << " " << c.block;
    }
}

TEST (Robustness, EverySampleRateAndBlockSizeWorks)
{
    // The tone at 18 kHz lies above half the oversampled rate below 18 kHz
    // host rates: the filter's cut-off is held below it.
    for (auto rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (auto block : { 1, 37, 512, 4096 })
        {
            auto p = makeProcessor (rate, block);
            setParam (*p, "time", 20.0f);
            setParam (*p, "tone", 18000.0f);
            // "BBD" holds the tone below 6 kHz and deepens the wobble: every
            // other block size runs with it, the rest with the tone wide open.
            setParam (*p, "character", block == 37 || block == 4096 ? 3.0f : 0.0f);
            setParam (*p, "wobble", 1.0f);
            p->prepareToPlay (rate, block);

            const auto samples = (int) (rate * 0.1);
            juce::AudioBuffer<float> in (2, samples);
            in.clear();
            addPulse (in, 0, 0, 16, 0.5f);
            const auto out = render (*p, in, block);

            // Echo of the pulse 20 ms after the latency-aligned dry pulse, plus
            // up to 8 ms of wow.
            const auto echoAt = (int) (rate * 0.02) + p->getLatencySamples();
            const auto oneMs = (int) (rate * 0.001);
            EXPECT_TRUE (allFinite (out, 0, samples)) << rate << " " << block;
            EXPECT_GT (out.getMagnitude (0, echoAt - oneMs, 10 * oneMs), 0.02f) << rate << " " << block;
            EXPECT_NEAR (p->currentDelayMs.load(), getParam (*p, "time"), 1.0e-4f);
        }
}

TEST (Robustness, EchoesDieAwayToExactSilence)
{
    auto p = makeProcessor (48000.0, 512);
    setParam (*p, "feedback", 0.0f);
    setParam (*p, "time", 100.0f);
    setParam (*p, "drive", 0.3f);
    p->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> in (2, 48000 * 4);
    in.clear();
    addPulse (in, 0, 100, 32, 0.9f);
    addPulse (in, 1, 100, 32, 0.9f);
    setParam (*p, "drive", 0.0f); // Dry Drive falls idle while the echo rings
    const auto out = render (*p, in, 512);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_NE (std::fpclassify (out.getSample (ch, i)), FP_SUBNORMAL) << i;
        EXPECT_EQ (out.getMagnitude (ch, 48000 * 3, 48000), 0.0f);
    }
}
