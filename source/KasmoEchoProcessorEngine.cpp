// The echo engine: preparation and the chunk routine that the bypass fader
// calls on the audio thread.

#include "KasmoEchoProcessor.h"

void KasmoEchoProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    latencySamples = 0;
    setLatencySamples (latencySamples);
    bypassFader.prepare (sampleRate, samplesPerBlock, latencySamples);
}

void KasmoEchoProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();

    // A mono input on a stereo output becomes dual mono, so that no output
    // channel carries whatever the host left in it.
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2 && n >= 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
}
