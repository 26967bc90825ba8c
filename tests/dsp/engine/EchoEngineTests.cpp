#include "WideVectors.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
juce::AudioBuffer<float> noise (int channels, int samples, float level, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

juce::AudioBuffer<float> sine (int channels, int samples, float hz, float level, double rate)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return b;
}

float maxStep (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    auto worst = 0.0f;
    for (int i = from + 1; i < to; ++i)
        worst = juce::jmax (worst, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));
    return worst;
}
} // namespace

TEST (EchoEngine, EchoArrivesTheSetTimeAfterTheLatencyCompensatedDry)
{
    // Stereo at three rates, and the mono layout (1 in, 1 out), whose loop
    // runs one line alone.
    const struct
    {
        double rate;
        int channels;
    } cases[] = { { 44100.0, 2 }, { 48000.0, 2 }, { 96000.0, 2 }, { 44100.0, 1 }, { 96000.0, 1 } };

    for (const auto& c : cases)
    {
        auto p = makeProcessor (c.rate, 512, c.channels, c.channels);
        cleanEcho (*p);
        setParam (*p, "mix", 0.5f);
        setParam (*p, "time", 250.0f);
        p->prepareToPlay (c.rate, 512);

        const auto delay = getParam (*p, "time") * c.rate / 1000.0;
        const auto latency = p->getLatencySamples();
        const auto start = 1000;
        juce::AudioBuffer<float> in (c.channels, start + latency + (int) delay + 4000);
        in.clear();
        for (int ch = 0; ch < c.channels; ++ch)
            addPulse (in, ch, start, 64, 0.5f);

        const auto out = render (*p, in, 512);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto dry = peakPosition (out, ch, start, start + latency + 200);
            const auto echo = peakPosition (out, ch, (int) (dry + delay) - 200, (int) (dry + delay) + 200);

            EXPECT_NEAR (dry, start + 32 + latency, 0.05) << c.rate << " " << c.channels;
            // The read counts back from the sample written last: one
            // oversampled sample, half a host sample, on top of the set time.
            EXPECT_NEAR (echo - dry, delay + 0.5, 0.02) << c.rate << " " << c.channels;

            // The first echo is the input itself (the loop's filters act on
            // the feedback only), and at "mix" 0.5 the equal-power law gives
            // it the dry signal's weight: both at 0.7071 of the pulse, to
            // within the 2x stages' filtering of so short a pulse.
            const auto dryLevel = peakIn (out, ch, start, start + latency + 200);
            const auto echoLevel = peakIn (out, ch, (int) (dry + delay) - 200, (int) (dry + delay) + 200);
            EXPECT_NEAR (dryLevel, 0.5f * 0.70711f, 0.001f) << c.rate << " " << c.channels;
            EXPECT_NEAR (echoLevel, 0.5f * 0.70711f, 0.001f) << c.rate << " " << c.channels;
        }
        EXPECT_EQ (p->currentDelayMs.load(), getParam (*p, "time"));
    }
}

TEST (EchoEngine, RepeatsComeOneDelayTimeApart)
{
    // Every trip round the loop lasts the set time: the echo path's latency
    // difference is made up once, on the way in, so later repeats do not fall
    // behind the beat. Free and synced times, at three rates.
    const struct
    {
        double rate;
        bool synced;
    } cases[] = { { 44100.0, false }, { 48000.0, false }, { 96000.0, false }, { 44100.0, true }, { 48000.0, true }, { 96000.0, true } };

    for (const auto& c : cases)
    {
        auto p = makeProcessor (c.rate, 512);
        TestPlayHead head;
        head.bpm = 120.0;
        p->setPlayHead (&head);
        cleanEcho (*p);
        setParam (*p, "feedback", 0.7f);
        setParam (*p, "mix", 0.5f);
        setParam (*p, "tone", 18000.0f);
        setParam (*p, "lowcut", 20.0f);
        setParam (*p, "time", 100.0f);
        setParam (*p, "sync", c.synced ? 1.0f : 0.0f);
        setParam (*p, "division", 2.0f); // "1/16" at 120 BPM: 125 ms
        p->prepareToPlay (c.rate, 512);

        const auto ms = c.synced ? 125.0 : (double) getParam (*p, "time");
        const auto delay = ms * c.rate / 1000.0;
        const auto start = 1000;
        juce::AudioBuffer<float> in (2, start + 5 * (int) delay + 2000);
        in.clear();
        addPulse (in, 0, start, 64, 0.5f);
        addPulse (in, 1, start, 64, 0.5f);

        const auto out = render (*p, in, 512);
        const auto dry = peakPosition (out, 0, start, start + p->getLatencySamples() + 200);
        for (int repeat = 1; repeat <= 4; ++repeat)
        {
            // One oversampled sample per trip on top of the set time, as for
            // the first echo, plus the loop filters' group delay (about 10 us
            // per trip for the 18 kHz tone filter); the old fault added a
            // whole millisecond per trip.
            const auto expected = dry + repeat * (delay + 0.5);
            const auto echo = peakPosition (out, 0, (int) expected - 200, (int) expected + 200);
            EXPECT_NEAR ((echo - expected) * 1000.0 / c.rate, 0.0, 0.015 * repeat)
                << c.rate << (c.synced ? " synced" : " free") << ", repeat " << repeat;
        }
        p->setPlayHead (nullptr);
    }
}

TEST (EchoEngine, SyncedTimesFollowTheHostTempo)
{
    const struct
    {
        double bpm;
        int division;
        float ms;
    } cases[] = { { 120.0, 8, 500.0f }, { 120.0, 6, 375.0f }, { 120.0, 7, 333.3333f }, { 120.0, 13, 2000.0f }, { 60.0, 13, 2000.0f }, { 300.0, 0, 25.0f }, { 90.0, 2, 166.66667f } };

    auto p = makeProcessor (48000.0, 256);
    TestPlayHead head;
    p->setPlayHead (&head);
    setParam (*p, "sync", 1.0f);
    juce::AudioBuffer<float> block (2, 256);

    for (const auto& c : cases)
    {
        head.bpm = c.bpm;
        setParam (*p, "division", (float) c.division);
        block.clear();
        render (*p, block, 256);
        EXPECT_NEAR (p->currentDelayMs.load(), c.ms, 1.0e-3f) << c.bpm << " " << c.division;
    }

    // No tempo from the host: 120 BPM, "1/4" is half a second.
    setParam (*p, "division", 8.0f);
    head.bpm = {};
    render (*p, block, 256);
    EXPECT_FLOAT_EQ (p->currentDelayMs.load(), 500.0f);

    head.hasPosition = false;
    head.bpm = 200.0;
    render (*p, block, 256);
    EXPECT_FLOAT_EQ (p->currentDelayMs.load(), 500.0f);

    p->setPlayHead (nullptr);
    render (*p, block, 256);
    EXPECT_FLOAT_EQ (p->currentDelayMs.load(), 500.0f);

    // Sync off: the free time, unchanged.
    setParam (*p, "sync", 0.0f);
    setParam (*p, "time", 1234.0f);
    render (*p, block, 256);
    EXPECT_EQ (p->currentDelayMs.load(), getParam (*p, "time"));
}

TEST (EchoEngine, WithMixAndDriveAtZeroTheOutputIsTheInputDelayedBitForBit)
{
    const struct
    {
        int inputs, outputs;
    } layouts[] = { { 2, 2 }, { 1, 2 }, { 1, 1 } };

    for (const auto& layout : layouts)
    {
        auto p = makeProcessor (44100.0, 300, layout.inputs, layout.outputs);
        setParam (*p, "mix", 0.0f);
        setParam (*p, "feedback", 1.1f);
        setParam (*p, "warmth", 1.0f);
        p->prepareToPlay (44100.0, 300);

        const auto latency = p->getLatencySamples();
        auto in = noise (layout.outputs, 20000, 0.9f, 3);
        if (layout.inputs == 1 && layout.outputs == 2)
            in.copyFrom (1, 0, noise (1, 20000, 0.9f, 4), 0, 0, 20000); // whatever the host left in channel 1

        // Host blocks larger than the prepared size, split by the fader.
        const auto out = render (*p, in, 1000);
        for (int ch = 0; ch < layout.outputs; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), i < latency ? 0.0f : in.getSample (juce::jmin (ch, layout.inputs - 1), i - latency))
                    << layout.inputs << "/" << layout.outputs << " ch " << ch << " at " << i;
    }
}

TEST (EchoEngine, MixLawAndOutputGainScaleTheDrySignal)
{
    const struct
    {
        float mix, outputDb, dryFactor;
    } cases[] = { { 0.5f, 0.0f, 0.70710677f }, { 0.0f, -24.0f, 0.06309573f }, { 1.0f, 0.0f, 0.0f }, { 0.25f, 6.0f, 0.92387953f * 1.99526231f } };

    for (const auto& c : cases)
    {
        auto p = makeProcessor (48000.0, 512);
        setParam (*p, "time", 2000.0f); // no echo inside the window
        setParam (*p, "mix", c.mix);
        setParam (*p, "output", c.outputDb);
        p->prepareToPlay (48000.0, 512);

        const auto latency = p->getLatencySamples();
        const auto in = sine (2, 48000, 440.0f, 0.5f, 48000.0);
        const auto out = render (*p, in, 512);
        for (int i = latency; i < out.getNumSamples(); i += 7)
            ASSERT_NEAR (out.getSample (0, i), in.getSample (0, i - latency) * c.dryFactor, 1.0e-4f) << c.mix << " " << i;
    }
}

TEST (EchoEngine, WarmthCompensationLiftsTheEchoByItsLevelFactor)
{
    // Iron has unity small-signal gain and no filters: the echo differs only
    // by the compensation, 3.276 at full warmth.
    float peaks[2] {};
    for (int run = 0; run < 2; ++run)
    {
        auto p = makeProcessor (48000.0, 512);
        cleanEcho (*p);
        setParam (*p, "warmth", run == 0 ? 0.0f : 1.0f);
        setParam (*p, "character", 2.0f);
        setParam (*p, "mix", 1.0f);
        setParam (*p, "time", 100.0f);
        p->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> in (2, 12000);
        in.clear();
        addPulse (in, 0, 100, 64, 0.01f);
        peaks[run] = peakIn (render (*p, in, 512), 0, 0, 12000);
    }
    EXPECT_NEAR (peaks[1] / peaks[0], 3.27611f, 0.01f);
}

TEST (EchoEngine, FeedbackAboveUnityStaysBounded)
{
    auto p = makeProcessor (48000.0, 512);
    setParam (*p, "feedback", 1.1f);
    setParam (*p, "warmth", 0.0f);
    setParam (*p, "mix", 1.0f);
    setParam (*p, "time", 120.0f);
    p->prepareToPlay (48000.0, 512);

    auto in = noise (2, 48000 * 6, 3.0f, 9);
    in.clear (0, 24000, in.getNumSamples() - 24000);
    in.clear (1, 24000, in.getNumSamples() - 24000);
    const auto out = render (*p, in, 512);

    // With the input gone the repeats sustain in saturation; without the
    // limiter in the loop they would grow by 10 % every 120 ms.
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        EXPECT_LT (out.getMagnitude (ch, 0, out.getNumSamples()), 1.5f);
        const auto middle = out.getRMSLevel (ch, 48000 * 4, 48000);
        const auto late = out.getRMSLevel (ch, 48000 * 5, 48000);
        EXPECT_GT (late, 0.1f);
        EXPECT_LT (late, middle * 1.05f);
    }
}

TEST (EchoEngine, PingPongAlternatesTheEchoesStartingLeftAtHalfLevel)
{
    for (int inputChannel = 0; inputChannel < 2; ++inputChannel)
    {
        auto p = makeProcessor (48000.0, 512);
        cleanEcho (*p);
        setParam (*p, "feedback", 0.5f);
        setParam (*p, "mix", 1.0f);
        setParam (*p, "time", 100.0f);
        setParam (*p, "tone", 18000.0f);
        setParam (*p, "lowcut", 20.0f);
        setParam (*p, "pingpong", 1.0f);
        p->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> in (2, 24000);
        in.clear();
        addPulse (in, inputChannel, 1000, 64, 0.5f);
        const auto out = render (*p, in, 512);

        const auto d = (int) (getParam (*p, "time") * 48.0f);
        const auto at = [&] (int echo, int ch) { return peakIn (out, ch, 1000 + echo * d - 100, 1000 + echo * d + p->getLatencySamples() + 200); };

        EXPECT_NEAR (at (1, 0), 0.25f, 0.01f) << inputChannel;
        EXPECT_LT (at (1, 1), 0.002f);
        EXPECT_GT (at (2, 1), 0.1f);
        EXPECT_LT (at (2, 0), 0.002f);
        EXPECT_GT (at (3, 0), 0.05f);
        EXPECT_LT (at (3, 1), 0.002f);
    }

    // A mono output never ping-pongs.
    juce::AudioBuffer<float> outs[2];
    for (int on = 0; on < 2; ++on)
    {
        auto p = makeProcessor (48000.0, 512, 1, 1);
        setParam (*p, "pingpong", (float) on);
        p->prepareToPlay (48000.0, 512);
        outs[on] = render (*p, noise (1, 30000, 0.5f, 5), 512);
    }
    for (int i = 0; i < 30000; ++i)
        ASSERT_EQ (outs[0].getSample (0, i), outs[1].getSample (0, i));
}

TEST (EchoEngine, CharacterChangesCrossFadeWithoutAStep)
{
    for (auto drive : { 0.0f, 0.8f })
    {
        auto p = makeProcessor (48000.0, 256);
        setParam (*p, "feedback", 0.8f);
        setParam (*p, "warmth", 0.9f);
        setParam (*p, "mix", 0.7f);
        setParam (*p, "time", 50.0f);
        setParam (*p, "wobble", 0.0f);
        setParam (*p, "drive", drive);
        p->prepareToPlay (48000.0, 256);

        const auto in = sine (2, 48000 * 2, 150.0f, 0.5f, 48000.0);
        juce::AudioBuffer<float> out (in);
        juce::MidiBuffer midi;
        const auto switchAt = 48000;
        for (int start = 0; start < out.getNumSamples(); start += 256)
        {
            if (start == switchAt)
                setParam (*p, "character", 2.0f); // Tube to Iron while the echoes ring
            juce::AudioBuffer<float> chunk (out.getArrayOfWritePointers(), 2, start, 256);
            p->processBlock (chunk, midi);
        }

        // The loop's change reaches the output one delay later; the dry change at once.
        const auto before = maxStep (out, 0, switchAt - 9600, switchAt);
        const auto after = maxStep (out, 0, switchAt, switchAt + 2400 + 1920);
        EXPECT_LT (after, 1.5f * before) << drive;
    }
}

TEST (EchoEngine, TwoPreparationsWithTheSameInputGiveIdenticalOutput)
{
    auto p = makeProcessor (48000.0, 512);
    setParam (*p, "wobble", 1.0f);
    setParam (*p, "character", 3.0f);
    setParam (*p, "drive", 0.5f);
    setParam (*p, "pingpong", 1.0f);
    setParam (*p, "feedback", 0.9f);

    const auto in = noise (2, 48000, 0.5f, 11);
    p->prepareToPlay (48000.0, 512);
    const auto first = render (*p, in, 512);
    p->prepareToPlay (48000.0, 512);
    const auto second = render (*p, in, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i)) << ch << " " << i;
}

TEST (EchoEngine, APreparationAtAnotherRateSoundsAsAFreshProcessorDoes)
{
    // Coefficients that depend on the rate (the saturators', the filters',
    // Dry Drive's) must be worked out again for the new rate, even though
    // the settings they come from stay as they were.
    const auto setUp = [] (KasmoEchoProcessor& p) {
        setParam (p, "character", 3.0f);
        setParam (p, "warmth", 0.7f);
        setParam (p, "drive", 0.5f);
        setParam (p, "tone", 12000.0f);
        setParam (p, "lowcut", 300.0f);
        setParam (p, "output", -6.0f);
        setParam (p, "feedback", 0.8f);
    };

    auto moved = makeProcessor (44100.0, 256);
    setUp (*moved);
    moved->prepareToPlay (44100.0, 256);
    render (*moved, noise (2, 22050, 0.5f, 12), 256);
    moved->setRateAndBufferSizeDetails (96000.0, 256);
    moved->prepareToPlay (96000.0, 256);

    auto fresh = makeProcessor (96000.0, 256);
    setUp (*fresh);
    fresh->prepareToPlay (96000.0, 256);

    const auto in = noise (2, 48000, 0.5f, 13);
    const auto expected = render (*fresh, in, 256);
    const auto got = render (*moved, in, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (got.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
}

TEST (EchoEngine, TheOutputDoesNotDependOnTheHostsBlockSize)
{
    // The loop works through stretches of samples in passes, reading a
    // stretch before writing it back, and carries its control counter, ramps
    // and wobble across chunks. With the shortest delay (1 ms synced, the
    // reads closest behind the writes; at 22.05 kHz closer than a stretch is
    // long) and everything moving, the output must be the same bit for bit
    // whatever the host's block size, also while the echoes fade out after
    // the input has stopped, where the filters' states become tiny.
    TestPlayHead head;
    head.bpm = 20000.0;
    const int blocks[] = { 512, 1, 37 };

    for (const auto rate : { 96000.0, 22050.0 })
    {
        const auto length = (int) rate;
        juce::AudioBuffer<float> outs[3];

        for (int b = 0; b < 3; ++b)
        {
            auto p = makeProcessor (rate, 512);
            p->setPlayHead (&head);
            setParam (*p, "sync", 1.0f);
            setParam (*p, "division", 0.0f);
            setParam (*p, "wobble", 1.0f);
            setParam (*p, "feedback", 0.9f);
            setParam (*p, "mix", 1.0f);
            auto in = noise (2, length, 0.5f, 21);
            in.clear (length / 2, length - length / 2);
            outs[b] = render (*p, in, blocks[b]);
            EXPECT_EQ (p->currentDelayMs.load(), 1.0f);
            p->setPlayHead (nullptr);
        }

        for (int b = 1; b < 3; ++b)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (outs[b].getSample (ch, i), outs[0].getSample (ch, i)) << rate << " " << blocks[b] << " " << ch << " " << i;
    }
}

TEST (EchoEngine, EchoLevelRisesFastAndFallsSlowly)
{
    auto p = makeProcessor (48000.0, 480);
    cleanEcho (*p);
    setParam (*p, "time", 10.0f);
    p->prepareToPlay (48000.0, 480);

    render (*p, sine (2, 24000, 300.0f, 0.8f, 48000.0), 480);
    EXPECT_GT (p->echoLevel.load(), 0.99f);

    // Silence: the echo ends after 10 ms; the level then falls with 350 ms.
    juce::AudioBuffer<float> silence (2, 480 * 2);
    silence.clear();
    render (*p, silence, 480);
    const auto start = p->echoLevel.load();
    silence.setSize (2, 16800);
    silence.clear();
    render (*p, silence, 480);
    EXPECT_NEAR (p->echoLevel.load() / start, std::exp (-1.0f), 0.02f);
}

TEST (EchoEngine, AnEmptyChunkChangesNothing)
{
    auto p = makeProcessor (48000.0, 512);
    render (*p, noise (2, 512, 0.5f, 1), 512);
    const auto level = p->echoLevel.load();

    setParam (*p, "time", 900.0f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);
    EXPECT_FLOAT_EQ (p->currentDelayMs.load(), 375.0f);
    EXPECT_EQ (p->echoLevel.load(), level);
}

TEST (EchoEngine, EveryVersionOfTheLoopsSoundsTheSame)
{
    // The hot loops exist once for each instruction set (the baseline, AVX
    // and AVX-512, the same IEEE arithmetic in batches of 4, 8 and 16);
    // whichever the processor runs, the sound is the same bit for bit. Every
    // character, ping-pong, cross-fades and Dry Drive, in stereo and in mono.
    const auto renderWith = [] (kasmo::VectorLevel level, int channels) {
        kasmo::WideVectors::limitTo (level);
        auto p = makeProcessor (48000.0, 256, channels, channels);
        kasmo::WideVectors::limitTo (kasmo::VectorLevel::avx512);

        setParam (*p, "drive", 0.6f);
        setParam (*p, "feedback", 0.8f);
        setParam (*p, "wobble", 0.7f);
        // Each character without ping-pong, then each with it.
        constexpr auto characters = kasmo::Warmth::characterCount;
        constexpr auto partLength = 6000;
        juce::AudioBuffer<float> out (channels, 2 * characters * partLength);
        const auto in = noise (channels, out.getNumSamples(), 0.5f, 31);
        for (int part = 0; part < 2 * characters; ++part)
        {
            setParam (*p, "character", (float) (part % characters));
            setParam (*p, "pingpong", (float) (part / characters));
            juce::AudioBuffer<float> piece (channels, partLength);
            for (int ch = 0; ch < channels; ++ch)
                piece.copyFrom (ch, 0, in, ch, part * partLength, partLength);
            const auto rendered = render (*p, piece, 256);
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, part * partLength, rendered, ch, 0, partLength);
        }
        return out;
    };

    for (auto channels : { 2, 1 })
    {
        const auto baseline = renderWith (kasmo::VectorLevel::baseline, channels);
        for (auto level : { kasmo::VectorLevel::avx, kasmo::VectorLevel::avx512 })
        {
            if (! kasmo::WideVectors::has (level))
                continue;

            const auto wide = renderWith (level, channels);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < baseline.getNumSamples(); ++i)
                    ASSERT_EQ (wide.getSample (ch, i), baseline.getSample (ch, i))
                        << kasmo::WideVectors::nameOf (level) << ", " << channels << " channels: " << ch << " " << i;
        }
    }
}
