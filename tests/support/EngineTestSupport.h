#pragma once

#include "KasmoEchoProcessor.h"

#include <memory>
#include <vector>

namespace enginetest
{

/** A play head with a settable tempo; no position at all when told so. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

inline void setParam (KasmoEchoProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float getParam (KasmoEchoProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** A processor with the given layout, prepared. */
inline std::unique_ptr<KasmoEchoProcessor> makeProcessor (double rate, int block, int inputs = 2, int outputs = 2)
{
    auto p = std::make_unique<KasmoEchoProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

/** Settings under which the first echo is a clean, delayed copy of the input. */
inline void cleanEcho (KasmoEchoProcessor& p)
{
    setParam (p, "feedback", 0.0f);
    setParam (p, "warmth", 0.0f);
    setParam (p, "wobble", 0.0f);
}

/** Runs a whole signal through processBlock in host blocks of the given size;
    returns the output. The signal's channel count is the buffer's. */
inline juce::AudioBuffer<float> render (KasmoEchoProcessor& p, const juce::AudioBuffer<float>& input, int block, bool bypassed = false)
{
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        const auto n = juce::jmin (block, out.getNumSamples() - start);
        juce::AudioBuffer<float> chunk (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        if (bypassed)
            p.processBlockBypassed (chunk, midi);
        else
            p.processBlock (chunk, midi);
    }
    return out;
}

/** A Hann pulse of the given length and height starting at a sample. */
inline void addPulse (juce::AudioBuffer<float>& b, int channel, int start, int length, float height)
{
    for (int i = 0; i < length; ++i)
        b.addSample (channel, start + i, height * 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) length)));
}

/** Position of the largest sample in [from, to), refined by a parabola through
    its neighbours. */
inline double peakPosition (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    const auto* d = b.getReadPointer (channel);
    auto best = from;
    for (int i = from; i < to; ++i)
        if (d[i] > d[best])
            best = i;
    const auto l = d[best - 1], c = d[best], r = d[best + 1];
    const auto denom = l - 2.0f * c + r;
    return best + (denom != 0.0f ? 0.5 * (double) (l - r) / (double) denom : 0.0);
}

inline float peakIn (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    return b.getMagnitude (channel, from, to - from);
}

} // namespace enginetest
