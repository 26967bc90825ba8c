#include "zavrin/BypassFader.h"

#include "zavrin/StepTowards.h"

#include <algorithm>

namespace zavrin
{

void BypassFader::prepare (double sampleRate, int samplesPerBlock, int latencySamples)
{
    maxBlock = juce::jmax (1, samplesPerBlock);

    // The ring must hold a whole chunk plus the latency, with one slot to spare
    // so that the slot being written is never the one being read.
    const auto needed = maxBlock + juce::jmax (0, latencySamples) + 1;
    const auto size = juce::nextPowerOfTwo (needed + 1);
    ringMask = size - 1;

    for (auto& ring : dryRing)
        ring.assign ((size_t) size, 0.0f);

    if (dryCapture.getNumChannels() != 2 || dryCapture.getNumSamples() != maxBlock)
        dryCapture.setSize (2, maxBlock);

    writeIndex = 0;
    gainStep = 1.0f / (float) juce::jmax (1, juce::roundToInt (fadeSeconds * sampleRate));
    gain = targetGain;
}

void BypassFader::processBlock (juce::AudioBuffer<float>& buffer, const Host& host, Engine engine)
{
    targetGain = 1.0f;
    processBlockWithFade (buffer, host, engine);
}

void BypassFader::processBlockBypassed (juce::AudioBuffer<float>& buffer, const Host& host, Engine engine)
{
    targetGain = 0.0f;
    processBlockWithFade (buffer, host, engine);
}

void BypassFader::processBlockWithFade (juce::AudioBuffer<float>& buffer, const Host& host, Engine engine)
{
    const auto latency = host.latencySamples;
    const auto totalSamples = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();

    if (totalSamples == 0 || dryRing[0].empty())
    {
        engine (buffer);
        return;
    }

    for (int offset = 0; offset < totalSamples; offset += maxBlock)
    {
        const auto n = juce::jmin (maxBlock, totalSamples - offset);

        // Refers to the host's memory: the engine writes its output in place.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), bufferChannels, offset, n);

        const auto dryDelay = latency < 0 ? 0 : juce::jmin (latency, ringMask - maxBlock);
        const auto fadeChannels = juce::jmin (host.outputChannels, bufferChannels, 2);
        const auto inChannels = juce::jmin (host.inputChannels, bufferChannels, 2);

        if (fadeChannels <= 0)
        {
            engine (chunk);
            continue;
        }

        // Capture the dry input before the engine overwrites it; a mono input
        // supplies the dry signal of both channels.
        for (int ch = 0; ch < fadeChannels; ++ch)
        {
            if (host.inputChannels <= 0)
                dryCapture.clear (ch, 0, n);
            else
                dryCapture.copyFrom (ch, 0, chunk, juce::jmin (ch, inChannels - 1), 0, n);
        }

        engine (chunk);
        fadeChunk (chunk, fadeChannels, dryDelay);
    }
}

void BypassFader::fadeChunk (juce::AudioBuffer<float>& chunk, int numChannels, int dryDelay)
{
    const auto n = chunk.getNumSamples();
    auto endIndex = writeIndex;
    auto endGain = gain;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* ring = dryRing[ch].data();
        const auto* dry = dryCapture.getReadPointer (ch);
        auto* out = chunk.getWritePointer (ch);
        auto w = writeIndex;
        auto g = gain;

        if (g == targetGain && g == 1.0f)
        {
            // Fully active: keep the ring fed, leave the engine's output alone.
            // The chunk goes in as at most two runs, before and after the
            // ring's end.
            const auto first = juce::jmin (n, ringMask + 1 - w);
            std::copy (dry, dry + first, ring + w);
            std::copy (dry + first, dry + n, ring);
            w = (w + n) & ringMask;
        }
        else if (g == 0.0f && targetGain == 0.0f)
        {
            // Fully bypassed: only the delayed dry signal is heard, whatever
            // the engine wrote (the blend would let a NaN through even at 0).
            for (int i = 0; i < n; ++i)
            {
                ring[w] = dry[i];
                out[i] = ring[(w - dryDelay) & ringMask];
                w = (w + 1) & ringMask;
            }
        }
        else if (g == targetGain)
        {
            for (int i = 0; i < n; ++i)
            {
                ring[w] = dry[i];
                const auto delayed = ring[(w - dryDelay) & ringMask];
                w = (w + 1) & ringMask;
                out[i] = delayed + (out[i] - delayed) * g;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                ring[w] = dry[i];

                // The gain moves before it is applied.
                if (g != targetGain)
                    g = stepTowards (g, targetGain, gainStep, Landing::withinHalfStep);

                const auto delayed = ring[(w - dryDelay) & ringMask];
                w = (w + 1) & ringMask;
                out[i] = delayed + (out[i] - delayed) * g;
            }
        }

        endIndex = w;
        endGain = g;
    }

    writeIndex = endIndex;
    gain = endGain;
}

} // namespace zavrin
