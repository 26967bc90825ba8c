#include "DemoPhrase.h"

#include <cmath>
#include <numeric>
#include <vector>

namespace kasmo::cli
{
namespace
{
struct Note
{
    double start;
    double frequency;
    float pan;
    float level;
};

constexpr Note notes[] = {
    { 0.00, 220.00, -0.6f, 0.55f },
    { 0.30, 277.18, -0.2f, 0.50f },
    { 0.60, 329.63, 0.2f, 0.50f },
    { 0.90, 440.00, 0.6f, 0.45f },
};

constexpr double clickStart = 1.6;
constexpr double clickSeconds = 0.03;
constexpr float clickLevel = 0.7f;
constexpr double fadeOutSeconds = 0.05;

/** How much of its energy a plucked string keeps per trip round its loop. */
constexpr float stringDamping = 0.996f;

/** The notes are muted soon after the pluck, so that the echoes have
    room between them: the time for a note to fall to 1/e. */
constexpr double muteSeconds = 0.08;

/** Karplus-Strong: a burst of noise circulating in a delay of one period,
    smoothed a little on every trip, sounds like a plucked string. */
void addPluck (juce::AudioBuffer<float>& out, const Note& note, double sampleRate, int seed)
{
    juce::Random random (seed);
    const auto period = juce::jmax (2, juce::roundToInt (sampleRate / note.frequency));
    std::vector<float> loop (static_cast<size_t> (period));

    for (auto& s : loop)
        s = 2.0f * random.nextFloat() - 1.0f;

    // Without its average the burst has no DC, which the loop would keep.
    const auto mean = std::accumulate (loop.begin(), loop.end(), 0.0f) / static_cast<float> (loop.size());

    for (auto& s : loop)
        s -= mean;

    // Equal-power pan law: -1 is left, +1 right.
    const auto angle = (note.pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    const float gains[] = { note.level * std::cos (angle), note.level * std::sin (angle) };

    const auto first = juce::roundToInt (note.start * sampleRate);
    const auto mute = static_cast<float> (std::exp (-1.0 / (muteSeconds * sampleRate)));
    auto envelope = 1.0f;
    size_t index = 0;

    for (int i = first; i < out.getNumSamples(); ++i, envelope *= mute)
    {
        const auto next = (index + 1) % loop.size();
        const auto sample = envelope * loop[index];
        loop[index] = stringDamping * 0.5f * (sample + loop[next]);
        index = next;

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addSample (ch, i, gains[ch] * sample);
    }
}

/** A short burst of noise under a fast exponential decay, in the centre. */
void addClick (juce::AudioBuffer<float>& out, double sampleRate)
{
    juce::Random random (7);
    const auto first = juce::roundToInt (clickStart * sampleRate);
    const auto length = juce::roundToInt (clickSeconds * sampleRate);
    const auto decay = std::exp (-6.0 / static_cast<double> (length));
    auto envelope = 1.0;

    for (int i = 0; i < length && first + i < out.getNumSamples(); ++i, envelope *= decay)
    {
        const auto sample = clickLevel * static_cast<float> (envelope) * (2.0f * random.nextFloat() - 1.0f);

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addSample (ch, first + i, sample);
    }
}
} // namespace

juce::AudioBuffer<float> DemoPhrase::synthesise (double sampleRate)
{
    juce::AudioBuffer<float> phrase (2, juce::roundToInt (seconds * sampleRate));
    phrase.clear();

    auto seed = 1;

    for (const auto& note : notes)
        addPluck (phrase, note, sampleRate, seed++);

    addClick (phrase, sampleRate);

    // Whatever still rings at the end fades rather than stops.
    const auto fade = juce::roundToInt (fadeOutSeconds * sampleRate);
    phrase.applyGainRamp (phrase.getNumSamples() - fade, fade, 1.0f, 0.0f);
    return phrase;
}

} // namespace kasmo::cli
