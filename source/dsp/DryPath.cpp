#include "DryPath.h"

#include "Batch.h"
#include "SoftLimit.h"

#include <algorithm>

namespace kasmo
{

namespace
{
constexpr int driveRunLength = 32;
constexpr float driveSnap = 0.0001f;
} // namespace

void DryPath::prepare (float hostSampleRate, int maxBlock, int numChannels, float glideCoefficient, float fadeStepToUse, bool wide)
{
    // The framework's maximum-quality linear-phase FIR design: an integer latency.
    stage.prepare (numChannels, maxBlock);
    latencySamples = (int) std::lround (stage.getLatencyInSamples());

    // The plain ring holds a chunk plus the latency, with a slot to spare.
    const auto ringSize = juce::nextPowerOfTwo (latencySamples + maxBlock + 2);
    for (auto& ring : dryDelayRing)
        ring.assign ((size_t) ringSize, 0.0f);
    dryRingMask = ringSize - 1;

    if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != maxBlock)
        dryBuffer.setSize (numChannels, maxBlock);

    for (auto& w : dryWarmth)
        w.prepare (2.0f * hostSampleRate);

    driveCoef = glideCoefficient;
    fadeStep = fadeStepToUse;
    wideRuns = wide;

    // The saturators were prepared for the rate afresh.
    saturatorsSetUp.forget();
}

void DryPath::reset (float drive) noexcept
{
    stage.reset();
    for (auto& ring : dryDelayRing)
        std::fill (ring.begin(), ring.end(), 0.0f);
    dryRingWrite = 0;

    for (auto& w : dryWarmth)
        w.clearState();
    dryWarmthOld = dryWarmth;
    dryFade = 0.0f;
    driveSmoothed = drive;
}

void DryPath::startCharacterFade() noexcept
{
    if (driveSmoothed > 0.0f)
    {
        dryWarmthOld = dryWarmth;
        for (auto& w : dryWarmth)
            w.clearState();
        dryFade = 1.0f;
    }
}

KASMO_INLINE void DryPath::drive (float* left, float* right, int numSamples, int character, float amount) noexcept
{
    // Both channels run side by side in lanes (with one channel the second
    // lane runs on silence); the two saturators of each pair are always
    // configured alike.
    auto memories = Warmth::Memories<Lanes>::of (dryWarmth[0], dryWarmth[1]);
    auto oldMemories = Warmth::Memories<Lanes>::of (dryWarmthOld[0], dryWarmthOld[1]);
    auto ran = false;

    for (int start = 0; start < numSamples; start += driveRunLength)
    {
        const auto len = juce::jmin (driveRunLength, numSamples - start);

        driveSmoothed += (amount - driveSmoothed) * driveCoef;
        if (amount <= 0.0f && driveSmoothed < driveSnap)
            driveSmoothed = 0.0f;

        if (driveSmoothed <= 0.0f && dryFade <= 0.0f)
            continue;

        // Configuring is a pure function of the amount, the character and
        // the rate: a run with the same ones as the last keeps the
        // coefficients, in this chunk or an earlier one.
        if (saturatorsSetUp.changedTo (driveSmoothed, character))
            for (auto& w : dryWarmth)
                w.configure (driveSmoothed, character);
        ran = true;

        Lanes in[driveRunLength], out[driveRunLength];
        for (int i = 0; i < len; ++i)
            in[i] = Lanes { left[start + i], right != nullptr ? right[start + i] : 0.0f, 0.0f, 0.0f };

        const auto fading = dryFade > 0.0f;
        Lanes old[driveRunLength];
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

        softLimitRun (out, len);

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

void DryPath::driveBaseline (float* left, float* right, int numSamples, int character, float amount) noexcept
{
    drive (left, right, numSamples, character, amount);
}

KASMO_WIDE void DryPath::driveWide (float* left, float* right, int numSamples, int character, float amount) noexcept
{
    drive (left, right, numSamples, character, amount);
    KASMO_LEAVE_WIDE();
}

void DryPath::process (const juce::AudioBuffer<float>& input, int numCh, int n, int character, float amount) noexcept
{
    // The stage always runs, so that its filters are current whenever Dry
    // Drive comes up; while Dry Drive is idle (the plain ring supplies the
    // dry signal, and the drive glide and fade stand still at 0) it only
    // keeps its memories current.
    const auto active = driveSmoothed > 0.0f || amount > 0.0f || dryFade > 0.0f;

    if (active)
    {
        for (int ch = 0; ch < numCh; ++ch)
            dryBuffer.copyFrom (ch, 0, input, ch, 0, n);

        juce::dsp::AudioBlock<float> block (dryBuffer.getArrayOfWritePointers(), (size_t) numCh, (size_t) n);
        auto oversampled = stage.processSamplesUp (block);
        float* const left = oversampled.getChannelPointer (0);
        float* const right = numCh > 1 ? oversampled.getChannelPointer (1) : nullptr;
        if (wideRuns)
            driveWide (left, right, (int) oversampled.getNumSamples(), character, amount);
        else
            driveBaseline (left, right, (int) oversampled.getNumSamples(), character, amount);

        stage.processSamplesDown (block);
    }
    else
    {
        stage.keepCurrent (juce::dsp::AudioBlock<const float> (input.getArrayOfReadPointers(), (size_t) numCh, (size_t) n));
    }

    // The plain ring keeps the input; it supplies the bit-exact dry signal
    // whenever Dry Drive is idle. The ring holds more than a chunk plus the
    // latency, so the whole chunk can be stored before it is read back from
    // the latency further on: the old samples read are never overwritten.
    const auto size = dryRingMask + 1;
    const auto readStart = (dryRingWrite - latencySamples) & dryRingMask;
    for (int ch = 0; ch < numCh; ++ch)
    {
        auto* ring = dryDelayRing[(size_t) ch].data();
        const auto* in = input.getReadPointer (ch);
        const auto stored = juce::jmin (n, size - dryRingWrite);
        batch::copyFloats (ring + dryRingWrite, in, stored);
        batch::copyFloats (ring, in + stored, n - stored);

        if (! active)
        {
            auto* out = dryBuffer.getWritePointer (ch);
            const auto read = juce::jmin (n, size - readStart);
            batch::copyFloats (out, ring + readStart, read);
            batch::copyFloats (out + read, ring, n - read);
        }
    }
    dryRingWrite = (dryRingWrite + n) & dryRingMask;
}

} // namespace kasmo
