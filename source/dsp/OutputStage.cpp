/*
 * Turns a chunk of echoes into the finished output by adding the dry signal, with gains set by the
 * mix, the warmth and the output level. The rate must be set by prepare() first, then reset()
 * places the ramps, and each chunk calls setTargets() before process(). While a ramp moves,
 * process() works sample by sample; once all have settled it hands each channel to mix(), which
 * picks the batch width. Both paths apply the same law, so the switch between them makes no step
 * in the sound. The meter follows at the end of process(), once per chunk.
 */
#include "OutputStage.h"

#include "Batch.h"
#include "SoftLimit.h"
#include "Warmth.h"

#include <cmath>

namespace kasmo
{

namespace
{
constexpr float rampSeconds = 0.05f;
constexpr float meterAttackSeconds = 0.03f;
constexpr float meterReleaseSeconds = 0.35f;
constexpr auto quarterTurn = juce::MathConstants<float>::halfPi;

// At -100 dB or below the gain is exactly 0, so the output is truly silent; -20 dB gives 0.1.
float outputGainFor (float dB) { return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f); }

/** The equal-power mix of one sample: the echo through the limiter. */
KASMO_INLINE float mixed (float echo, float dry, float wetGain, float dryGain, float gain) noexcept
{
    // Only the echo is limited: a scaled echo of 2 becomes 1 + 0.5 tanh (2), about 1.48, while the
    // dry signal passes unlimited and the sum can exceed 1.
    return (dry * dryGain + softLimit (echo * wetGain)) * gain;
}

/** mixOneByOne() over batches of W samples, in place. The limiter is the
    identity up to full scale: a batch that never reaches it skips the knee. */
template <int W>
KASMO_INLINE void mixBatches (float* echoes, const float* dry, int numSamples, float wetGain, float dryGain, float gain) noexcept
{
    int i = 0;
    for (; i + W <= numSamples; i += W)
    {
        auto echo = batch::load<W> (echoes + i) * wetGain;
        // One loud lane sends the whole batch through the knee, but softLimit() returns lanes at
        // or below 1 unchanged, so the neighbours keep their values.
        if (batch::largestOf<W> (lanes::abs (echo)) > 1.0f)
            echo = softLimit (echo);
        batch::store<W> (echoes + i, (batch::load<W> (dry + i) * dryGain + echo) * gain);
    }

    // The samples left over from the last full batch: with 10 samples and W = 4, these are 8 and
    // 9.
    for (; i < numSamples; ++i)
        echoes[i] = mixed (echoes[i], dry[i], wetGain, dryGain, gain);
}

void mixBaseline (float* echoes, const float* dry, int numSamples, float wetGain, float dryGain, float gain) noexcept
{
    mixBatches<4> (echoes, dry, numSamples, wetGain, dryGain, gain);
}

#if KASMO_WIDE_VECTORS
KASMO_WIDE void mixWide (float* echoes, const float* dry, int numSamples, float wetGain, float dryGain, float gain) noexcept
{
    mixBatches<8> (echoes, dry, numSamples, wetGain, dryGain, gain);
    KASMO_LEAVE_WIDE();
}

KASMO_WIDEST void mixWidest (float* echoes, const float* dry, int numSamples, float wetGain, float dryGain, float gain) noexcept
{
    mixBatches<16> (echoes, dry, numSamples, wetGain, dryGain, gain);
    KASMO_LEAVE_WIDE();
}
#endif
} // namespace

void OutputStage::mix (VectorLevel level, float* echoes, const float* dry, int numSamples, float wetGain, float dryGain, float gain) noexcept
{
#if KASMO_WIDE_VECTORS
    if (level == VectorLevel::avx512)
        return mixWidest (echoes, dry, numSamples, wetGain, dryGain, gain);
    if (level == VectorLevel::avx)
        return mixWide (echoes, dry, numSamples, wetGain, dryGain, gain);
#else
    juce::ignoreUnused (level);
#endif
    mixBaseline (echoes, dry, numSamples, wetGain, dryGain, gain);
}

void OutputStage::mixOneByOne (float* echoes, const float* dry, int numSamples, float wetGain, float dryGain, float gain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        echoes[i] = mixed (echoes[i], dry[i], wetGain, dryGain, gain);
}

void OutputStage::prepare (double rate, VectorLevel level)
{
    sampleRate = (float) rate;
    vectorLevel = level;
    // The meter steps are keyed by chunk length alone, so a new rate would otherwise leave them
    // stale.
    meterRise.setUp.forget();
    meterFall.setUp.forget();
    mixSmoothed.reset (sampleRate, rampSeconds);
    outputGainSmoothed.reset (sampleRate, rampSeconds);
    wetCompSmoothed.reset (sampleRate, rampSeconds);
}

void OutputStage::reset (const EchoSettings& settings) noexcept
{
    // Must come first: it fills in the compensation and outputGain that the ramps jump to.
    workOutGains (settings);
    mixSmoothed.setCurrentAndTargetValue (settings.mix);
    outputGainSmoothed.setCurrentAndTargetValue (outputGain);
    wetCompSmoothed.setCurrentAndTargetValue (compensation);
    echoLevel = 0.0f;
}

void OutputStage::setTargets (const EchoSettings& settings) noexcept
{
    workOutGains (settings);
    wetCompSmoothed.setTargetValue (compensation);
    mixSmoothed.setTargetValue (settings.mix);
    outputGainSmoothed.setTargetValue (outputGain);
}

void OutputStage::workOutGains (const EchoSettings& settings) noexcept
{
    // A few powers and a tanh: worked out again only when their settings move.
    if (compensationSetUp.changedTo (settings.warmth))
        compensation = Warmth::compensationFor (settings.warmth);

    if (outputGainSetUp.changedTo (settings.outputDb))
        outputGain = outputGainFor (settings.outputDb);
}

void OutputStage::process (juce::AudioBuffer<float>& buffer, const float* const* dry, int numCh, int n, float echoPeak) noexcept
{
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = numCh > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto* dry0 = dry[0];
    const auto* dry1 = numCh > 1 ? dry[1] : nullptr;

    if (mixSmoothed.isSmoothing() || outputGainSmoothed.isSmoothing() || wetCompSmoothed.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            // Each ramp advances once per sample, outside the channel branch, so both channels get
            // the same gains and the ramps keep their length in stereo.
            const auto m = mixSmoothed.getNextValue();
            const auto gain = outputGainSmoothed.getNextValue();
            const auto wetGain = wetCompSmoothed.getNextValue() * std::sin (m * quarterTurn);
            const auto dryW = std::cos (m * quarterTurn);
            out0[i] = mixed (out0[i], dry0[i], wetGain, dryW, gain);
            if (out1 != nullptr)
                out1[i] = mixed (out1[i], dry1[i], wetGain, dryW, gain);
        }
    }
    else
    {
        // Settled ramps: the same law with its factors worked out once, and
        // again only when the mix or the compensation has moved.
        const auto m = mixSmoothed.getCurrentValue();
        const auto comp = wetCompSmoothed.getCurrentValue();
        if (settledLawSetUp.changedTo (m, comp))
        {
            settledWetGain = comp * std::sin (m * quarterTurn);
            settledDryGain = std::cos (m * quarterTurn);
        }
        const auto gain = outputGainSmoothed.getCurrentValue();

        mix (vectorLevel, out0, dry0, n, settledWetGain, settledDryGain, gain);
        if (out1 != nullptr)
            mix (vectorLevel, out1, dry1, n, settledWetGain, settledDryGain, gain);
    }

    // An echo peak of 0.5 already reads as full level.
    const auto level = juce::jlimit (0.0f, 1.0f, 2.0f * echoPeak);
    const auto rising = level > echoLevel;
    auto& meter = rising ? meterRise : meterFall;
    if (meter.setUp.changedTo (n))
    {
        const auto seconds = (float) n / sampleRate;
        const auto tau = rising ? meterAttackSeconds : meterReleaseSeconds;
        // The step depends on the chunk's duration, so the meter's speed does not hang on the
        // chunk size: 480 samples at 48 kHz last 10 ms, giving about 0.28 when rising and 0.028
        // when falling.
        meter.step = 1.0f - std::exp (-seconds / tau);
    }
    echoLevel += (level - echoLevel) * meter.step;
}

float OutputStage::echoGain() const noexcept
{
    const auto louder = [] (const auto& ramp) { return juce::jmax (ramp.getCurrentValue(), ramp.getTargetValue()); };
    // The sine grows over a mix of 0 to 1, so the louder mix also gives the larger sine. As each
    // ramp's louder end is taken separately, the product can exceed the gain at any one moment
    // when ramps move in opposite directions.
    return louder (wetCompSmoothed) * std::sin (louder (mixSmoothed) * quarterTurn) * louder (outputGainSmoothed);
}

} // namespace kasmo
