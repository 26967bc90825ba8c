#include "WobbleSource.h"

#include <cmath>

namespace kasmo
{

void WobbleSource::prepare (float newSampleRate, juce::int64 seed, float startWowPhase, float startFlutterPhase)
{
    sampleRate = newSampleRate;
    wowPhase = startWowPhase;
    flutterPhase = startFlutterPhase;
    driftTarget = 0.0f;
    driftCountdown = 0;
    random.setSeed (seed);

    // Drift restarts from zero as well: a bounce must repeat the previous one.
    drift = 0.0f;
    wowIncrement = juce::MathConstants<float>::twoPi * wowHz / sampleRate;
    flutterIncrement = juce::MathConstants<float>::twoPi * flutterHz / sampleRate;
    driftCoef = std::exp (-juce::MathConstants<float>::twoPi * driftHz / sampleRate);
}

} // namespace kasmo
