/*
 * Checks how the fader blends an engine's output with a delayed copy of the input, and how it
 * splits host blocks. Most checks use a constant engine: with a silent input the output equals the
 * fade gain, and with a ramp as input each output value tells which input sample it came from. The
 * gain and the delay line carry over between calls, so several tests first process enough samples
 * to finish the 960-sample fade at 48 kHz before they look at the dry signal.
 */
#include "zavrin/BypassFader.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using Fader = zavrin::BypassFader;

/** An engine that overwrites every sample with a constant, so that the output
    shows the fade gain directly when the dry input is silent. */
struct ConstantEngine
{
    void operator() (juce::AudioBuffer<float>& chunk) const
    {
        // Logged on every call, including one with zero samples, so tests can see how a host block
        // was cut up.
        chunkSizes.push_back (chunk.getNumSamples());
        for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (chunk.getWritePointer (ch), value, chunk.getNumSamples());
    }

    float value = 1.0f;
    // Mutable because the call operator is const.
    mutable std::vector<int> chunkSizes;
};

// Each value encodes its position and channel: with start 1, sample 5 is 6 in channel 0 and 10006
// in channel 1. A wrong delay or swapped channels therefore shows up as a wrong number.
juce::AudioBuffer<float> rampBuffer (int channels, int samples, float start)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, start + (float) i + 10000.0f * (float) ch);
    return b;
}

// Latency 0, two inputs, two outputs.
const Fader::Host stereo { 0, 2, 2 };
} // namespace

TEST (BypassFader, PrepareSizesRingAndFadeStep)
{
    struct Case
    {
        int block, latency, ringSize;
    };

    // The ring is the smallest power of two strictly above block + latency + 1.
    for (const auto& c : { Case { 500, 10, 512 }, Case { 500, 11, 1024 }, Case { 500, 12, 1024 }, Case { 512, 0, 1024 },
                           Case { 0, 0, 4 }, Case { 64, -20, 128 } })
    {
        Fader f;
        f.prepare (48000.0, c.block, c.latency);
        EXPECT_EQ (f.getRingSize(), c.ringSize) << c.block << " + " << c.latency;
        EXPECT_EQ (f.getMaxBlock(), std::max (1, c.block));
    }

    Fader f;
    f.prepare (44100.0, 512, 0);
    // The step is one over the samples in 20 ms: 44100 * 0.02 = 882, and 48000 * 0.02 = 960.
    EXPECT_FLOAT_EQ (f.getGainStep(), 1.0f / 882.0f);
    f.prepare (48000.0, 512, 0);
    EXPECT_FLOAT_EQ (f.getGainStep(), 1.0f / 960.0f);
}

TEST (BypassFader, BypassFadesOutLinearlyOver20msThenPassesDelayedDry)
{
    constexpr int latency = 37;
    Fader f;
    f.prepare (48000.0, 512, latency);
    const Fader::Host host { latency, 2, 2 };
    ConstantEngine engine;

    // Silent dry input: the output is exactly the fade gain.
    juce::AudioBuffer<float> buffer (2, 1200);
    buffer.clear();
    f.processBlockBypassed (buffer, host, engine);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 1200; ++i)
        {
            // The gain moves before it is applied, so sample 0 already has 1 - 1/960 and sample
            // 959 reaches 0.
            const auto expected = std::max (1.0f - (float) (i + 1) / 960.0f, 0.0f);
            ASSERT_NEAR (buffer.getSample (ch, i), expected, 1.0e-5f) << "sample " << i;
        }
        EXPECT_GT (buffer.getSample (ch, 958), 0.0f);
        EXPECT_EQ (buffer.getSample (ch, 959), 0.0f); // the 960th step lands exactly on 0
    }
    EXPECT_EQ (f.getGain(), 0.0f);

    // Fully bypassed: each output sample is the input `latency` samples earlier.
    auto first = rampBuffer (2, 300, 1.0f);
    auto second = rampBuffer (2, 300, 301.0f);
    f.processBlockBypassed (first, host, engine);
    f.processBlockBypassed (second, host, engine);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (first.getSample (ch, latency), 1.0f + 10000.0f * (float) ch);
        // Sample 0 of the second block reads 37 samples back, index 263 of the first, whose value
        // is 1 + 263 = 264.
        EXPECT_EQ (second.getSample (ch, 0), 264.0f + 10000.0f * (float) ch);
        EXPECT_EQ (second.getSample (ch, 299), 263.0f + 300.0f + 10000.0f * (float) ch);
    }
}

TEST (BypassFader, ZeroLatencyBypassIsTheCurrentInput)
{
    Fader f;
    f.prepare (48000.0, 256, 0);
    ConstantEngine engine;
    // 1000 samples outlast the 960-sample fade, so the next block is purely dry.
    juce::AudioBuffer<float> settle (2, 1000);
    f.processBlockBypassed (settle, stereo, engine);

    auto b = rampBuffer (2, 256, 5.0f);
    const auto original = rampBuffer (2, 256, 5.0f);
    f.processBlockBypassed (b, stereo, engine);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (ch, i), original.getSample (ch, i));
}

TEST (BypassFader, ReversingMidFadeTurnsBackFromTheCurrentGain)
{
    Fader f;
    f.prepare (1000.0, 8, 0); // 20 samples per fade: step 0.05
    ConstantEngine engine;
    juce::AudioBuffer<float> b (2, 12);
    b.clear();
    f.processBlockBypassed (b, stereo, engine);
    // 12 steps of 0.05 take the gain from 1 down to 0.4.
    EXPECT_NEAR (f.getGain(), 0.4f, 1.0e-6f);

    // Clearing removes the engine's output from the buffer, so the dry input is silent and the
    // output shows the gain again.
    b.clear();
    f.processBlock (b, stereo, engine);
    // Continues at 0.4 + 0.05. The same value in both channels shows that they share one gain
    // ramp; advancing it per channel would put the second one further along.
    EXPECT_NEAR (b.getSample (0, 0), 0.45f, 1.0e-6f);
    EXPECT_NEAR (b.getSample (1, 0), 0.45f, 1.0e-6f);
    EXPECT_NEAR (b.getSample (0, 11), 1.0f, 1.0e-6f);
    // Twelve steps up from 0.4 end at 1, and the gain must land there exactly.
    EXPECT_EQ (f.getGain(), 1.0f);
}

TEST (BypassFader, HostBlocksAreSplitIntoPreparedChunks)
{
    struct Case
    {
        int hostBlock;
        std::vector<int> chunks;
    };

    // Full chunks of 512 come first and the remainder last, so 1000 becomes 512 and 488.
    for (const auto& c : { Case { 2048, { 512, 512, 512, 512 } }, Case { 1000, { 512, 488 } }, Case { 512, { 512 } },
                           Case { 1, { 1 } } })
    {
        Fader f;
        f.prepare (48000.0, 512, 10);
        ConstantEngine engine;
        juce::AudioBuffer<float> b (2, c.hostBlock);
        f.processBlock (b, stereo, engine);
        EXPECT_EQ (engine.chunkSizes, c.chunks) << c.hostBlock;
    }
}

TEST (BypassFader, EngineWritesIntoTheHostBuffer)
{
    Fader f;
    f.prepare (48000.0, 4, 0);
    std::vector<const float*> starts;
    auto engine = [&starts] (juce::AudioBuffer<float>& chunk) { starts.push_back (chunk.getReadPointer (1)); };
    juce::AudioBuffer<float> b (2, 10);
    f.processBlock (b, stereo, engine);
    // Ten samples in chunks of 4 start at offsets 0, 4 and 8. Equal pointers prove that the chunks
    // refer to the host's memory and are not copies.
    EXPECT_EQ (starts, (std::vector<const float*> { b.getReadPointer (1), b.getReadPointer (1) + 4, b.getReadPointer (1) + 8 }));
}

TEST (BypassFader, EmptyBlocksAndUnpreparedFadersGoStraightToTheEngine)
{
    ConstantEngine engine { 7.0f, {} };

    Fader unprepared;
    juce::AudioBuffer<float> big (2, 3000);
    // Without prepare there is no fade or chunking, even in a bypass call: the engine gets all
    // 3000 samples at once and its output stays.
    unprepared.processBlockBypassed (big, stereo, engine);
    EXPECT_EQ (engine.chunkSizes, std::vector<int> { 3000 });
    EXPECT_EQ (big.getSample (1, 2999), 7.0f);

    Fader f;
    f.prepare (48000.0, 64, 0);
    juce::AudioBuffer<float> some (2, 100);
    // Stops the fade partway, so an unwanted change to the gain or write index would show below.
    f.processBlockBypassed (some, stereo, engine);
    const auto index = f.getWriteIndex();
    const auto gain = f.getGain();

    engine.chunkSizes.clear();
    juce::AudioBuffer<float> empty (2, 0);
    f.processBlock (empty, stereo, engine);
    // The engine is still called once for an empty block, while the fader's own state stays put.
    EXPECT_EQ (engine.chunkSizes, std::vector<int> { 0 });
    EXPECT_EQ (f.getWriteIndex(), index);
    EXPECT_EQ (f.getGain(), gain);
}

TEST (BypassFader, MonoInputSuppliesTheDryOfBothChannels)
{
    Fader f;
    f.prepare (48000.0, 128, 0);
    ConstantEngine engine;
    juce::AudioBuffer<float> settle (2, 2000);
    f.processBlockBypassed (settle, { 0, 1, 2 }, engine);

    // The ramp puts different values into channel 1, so the equal results below can only come from
    // channel 0.
    auto b = rampBuffer (2, 128, 1.0f); // channel 1 holds garbage a mono host left there
    f.processBlockBypassed (b, { 0, 1, 2 }, engine);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ (b.getSample (0, i), 1.0f + (float) i);
        ASSERT_EQ (b.getSample (1, i), 1.0f + (float) i);
    }

    // No input bus at all: the dry signal is silence.
    auto noInput = rampBuffer (2, 128, 1.0f);
    // The ramp is still in the buffer, so silence shows that it was not taken as input when the
    // host reports no input channels.
    f.processBlockBypassed (noInput, { 0, 0, 2 }, engine);
    EXPECT_EQ (noInput.getMagnitude (0, 128), 0.0f);
}

TEST (BypassFader, ChannelsBeyondTheSecondAreNeverFaded)
{
    Fader f;
    f.prepare (48000.0, 64, 0);
    ConstantEngine engine { 3.0f, {} };
    juce::AudioBuffer<float> b (3, 2000);
    b.clear();
    // 2000 samples go past the end of the fade: the first two channels reach the silent dry
    // signal, the third keeps the engine's 3 from start to end.
    f.processBlockBypassed (b, { 0, 3, 3 }, engine);
    EXPECT_EQ (b.getSample (0, 1999), 0.0f);
    EXPECT_EQ (b.getSample (1, 1999), 0.0f);
    EXPECT_EQ (b.getSample (2, 1999), 3.0f);
    EXPECT_EQ (b.getSample (2, 0), 3.0f);
}

TEST (BypassFader, FullyBypassedOutputIsTheDelayedDryWhateverTheEngineWrote)
{
    // The blend would carry a NaN from the engine through even at a gain of
    // 0; fully bypassed, only the dry signal is heard.
    constexpr int latency = 5;
    Fader f;
    f.prepare (48000.0, 64, latency);
    const Fader::Host host { latency, 2, 2 };
    ConstantEngine engine;
    engine.value = std::numeric_limits<float>::quiet_NaN();

    // 20 blocks of 64 make 1280 samples, and the last of them leaves a ramp from 0 to 63 in the
    // delay line.
    for (int block = 0; block < 20; ++block) // past the 960-sample fade
    {
        auto buffer = rampBuffer (2, 64, 0.0f);
        f.processBlockBypassed (buffer, host, engine);
    }

    auto buffer = rampBuffer (2, 64, 100.0f);
    f.processBlockBypassed (buffer, host, engine);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
        {
            // The first five samples come from the previous block: i = 0 gives 64 - 5 = 59. From i
            // = 5 on they come from this one, starting at 100.
            const auto expected = i < latency ? (float) (64 - latency + i) : 100.0f + (float) (i - latency);
            ASSERT_EQ (buffer.getSample (ch, i), expected + 10000.0f * (float) ch) << ch << " " << i;
        }
}
