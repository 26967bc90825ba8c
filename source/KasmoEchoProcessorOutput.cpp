// The dry path (Dry Drive and the latency alignment of the plain dry signal)
// and the output stage (equal-power mix, echo compensation and limiting,
// output gain, the published echo level). Audio thread only.

#include "KasmoEchoProcessor.h"
#include "SoftLimit.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int driveRunLength = 32;
    constexpr float driveSnap = 0.0001f;
    constexpr float meterAttackSeconds = 0.03f;
    constexpr float meterReleaseSeconds = 0.35f;
} // namespace

void KasmoEchoProcessor::driveOversampled (float* left, float* right, int numSamples, int charIndex, float drive)
{
    // Both channels run side by side in lanes (with one channel the second
    // lane runs on silence); the two saturators of each pair are always
    // configured alike.
    auto memories = kasmo::Warmth::Memories<kasmo::Lanes>::of (dryWarmth[0], dryWarmth[1]);
    auto oldMemories = kasmo::Warmth::Memories<kasmo::Lanes>::of (dryWarmthOld[0], dryWarmthOld[1]);
    auto ran = false;
    auto configuredAmount = 0.0f;

    for (int start = 0; start < numSamples; start += driveRunLength)
    {
        const auto len = juce::jmin (driveRunLength, numSamples - start);

        driveSmoothed += (drive - driveSmoothed) * driveCoef;
        if (drive <= 0.0f && driveSmoothed < driveSnap)
            driveSmoothed = 0.0f;

        if (driveSmoothed <= 0.0f && dryFade <= 0.0f)
            continue;

        // Configuring is a pure function of the amount and the character: a
        // run with the same amount as the one before keeps the coefficients.
        if (! ran || driveSmoothed != configuredAmount)
            for (auto& w : dryWarmth)
                w.configure (driveSmoothed, charIndex);
        configuredAmount = driveSmoothed;
        ran = true;

        kasmo::Lanes in[driveRunLength], out[driveRunLength];
        for (int i = 0; i < len; ++i)
            in[i] = kasmo::Lanes { left[start + i], right != nullptr ? right[start + i] : 0.0f, 0.0f, 0.0f };

        const auto fading = dryFade > 0.0f;
        kasmo::Lanes old[driveRunLength];
        if (fading)
            dryWarmth[0].processRunBeside (dryWarmthOld[0], memories, oldMemories, in, out, old, len);
        else
            dryWarmth[0].processRunConfigured (memories, in, out, len);

        const auto compNew = dryWarmth[0].compensation();
        for (int i = 0; i < len; ++i)
            out[i] = out[i] * compNew;

        if (fading)
        {
            // The fade counts down past zero and is held at zero where it is
            // used: the same values as a count held at zero on every step,
            // without the hold in the chain from one sample to the next.
            const auto compOld = dryWarmthOld[0].compensation();
            auto countdown = dryFade;
            for (int i = 0; i < len; ++i)
            {
                const auto yOld = old[i] * compOld;
                out[i] = out[i] + (yOld - out[i]) * juce::jmax (0.0f, countdown);
                countdown -= fadeStep;
            }
        }

        kasmo::softLimitRun (out, len);

        for (int i = 0; i < len; ++i)
        {
            left[start + i] = out[i][0];
            if (right != nullptr)
                right[start + i] = out[i][1];
        }

        dryFade = juce::jmax (0.0f, dryFade - (float) len * fadeStep);
    }

    if (ran)
    {
        memories.storeTo (dryWarmth[0], right != nullptr ? &dryWarmth[1] : nullptr);
        oldMemories.storeTo (dryWarmthOld[0], right != nullptr ? &dryWarmthOld[1] : nullptr);
    }

}

void KasmoEchoProcessor::driveOversampledBaseline (float* left, float* right, int numSamples, int charIndex, float drive)
{
    driveOversampled (left, right, numSamples, charIndex, drive);
}

KASMO_WIDE void KasmoEchoProcessor::driveOversampledWide (float* left, float* right, int numSamples, int charIndex, float drive)
{
    driveOversampled (left, right, numSamples, charIndex, drive);
    KASMO_LEAVE_WIDE();
}

void KasmoEchoProcessor::processDryPath (const juce::AudioBuffer<float>& input, int numCh, int n, int charIndex, float drive, bool dryActive)
{
    // The oversampler always runs, so that its filters are current whenever
    // Dry Drive comes up; while Dry Drive is idle (the plain ring supplies the
    // dry signal, and the drive glide and fade stand still at 0) it only
    // keeps its memories current.
    if (dryActive)
    {
        for (int ch = 0; ch < numCh; ++ch)
            dryBuffer.copyFrom (ch, 0, input, ch, 0, n);

        juce::dsp::AudioBlock<float> block (dryBuffer.getArrayOfWritePointers(), (size_t) numCh, (size_t) n);
        auto oversampled = dryOversampler->processSamplesUp (block);
        float* const left = oversampled.getChannelPointer (0);
        float* const right = numCh > 1 ? oversampled.getChannelPointer (1) : nullptr;
        if (wideLoops)
            driveOversampledWide (left, right, (int) oversampled.getNumSamples(), charIndex, drive);
        else
            driveOversampledBaseline (left, right, (int) oversampled.getNumSamples(), charIndex, drive);

        dryOversampler->processSamplesDown (block);
    }
    else
    {
        dryOversampler->keepCurrent (juce::dsp::AudioBlock<const float> (input.getArrayOfReadPointers(), (size_t) numCh, (size_t) n));
    }

    // The plain ring keeps the input; it supplies the bit-exact dry signal
    // whenever Dry Drive is idle. The ring holds more than a chunk plus the
    // latency, so the whole chunk can be stored before it is read back from
    // the latency further on: the old samples read are never overwritten.
    const auto size = dryRingMask + 1;
    const auto readStart = (dryRingWrite - latencySamples) & dryRingMask;
    for (int ch = 0; ch < numCh; ++ch)
    {
        auto* ring = dryDelayRing[ch].data();
        const auto* in = input.getReadPointer (ch);
        const auto stored = juce::jmin (n, size - dryRingWrite);
        std::copy (in, in + stored, ring + dryRingWrite);
        std::copy (in + stored, in + n, ring);

        if (! dryActive)
        {
            auto* out = dryBuffer.getWritePointer (ch);
            const auto read = juce::jmin (n, size - readStart);
            std::copy (ring + readStart, ring + readStart + read, out);
            std::copy (ring, ring + (n - read), out + read);
        }
    }
    dryRingWrite = (dryRingWrite + n) & dryRingMask;
}

void KasmoEchoProcessor::processOutputStage (juce::AudioBuffer<float>& buffer, int numCh, int n, float peak)
{
    constexpr auto quarterTurn = juce::MathConstants<float>::halfPi;
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = numCh > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto* dry0 = dryBuffer.getReadPointer (0);
    const auto* dry1 = numCh > 1 ? dryBuffer.getReadPointer (1) : nullptr;

    const auto mixSample = [&] (int i, float wetGain, float dryW, float gain)
    {
        out0[i] = (dry0[i] * dryW + kasmo::softLimit (out0[i] * wetGain)) * gain;
        if (out1 != nullptr)
            out1[i] = (dry1[i] * dryW + kasmo::softLimit (out1[i] * wetGain)) * gain;
    };

    if (mixSmoothed.isSmoothing() || outputGainSmoothed.isSmoothing() || wetCompSmoothed.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto m = mixSmoothed.getNextValue();
            const auto gain = outputGainSmoothed.getNextValue();
            const auto comp = wetCompSmoothed.getNextValue();
            mixSample (i, comp * std::sin (m * quarterTurn), std::cos (m * quarterTurn), gain);
        }
    }
    else
    {
        // Settled ramps: the same law with its factors worked out once.
        const auto m = mixSmoothed.getCurrentValue();
        const auto wetGain = wetCompSmoothed.getCurrentValue() * std::sin (m * quarterTurn);
        const auto dryW = std::cos (m * quarterTurn);
        const auto gain = outputGainSmoothed.getCurrentValue();
        for (int i = 0; i < n; ++i)
            mixSample (i, wetGain, dryW, gain);
    }

    for (int ch = 2; ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, n);

    const auto level = juce::jlimit (0.0f, 1.0f, 2.0f * peak);
    const auto seconds = (float) n / (0.5f * oversampledRate);
    const auto tau = level > echoLevelState ? meterAttackSeconds : meterReleaseSeconds;
    echoLevelState += (level - echoLevelState) * (1.0f - std::exp (-seconds / tau));
    echoLevel.store (echoLevelState);
}
