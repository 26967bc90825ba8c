#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kasmo::cli
{

/**
    The dry phrase of the demo, synthesised: four short plucked notes of an A major
    arpeggio, panned from left to right, then a percussive click and silence.
    The same every time (fixed seeds), stereo, about 2.4 seconds.
*/
class DemoPhrase
{
public:
    static juce::AudioBuffer<float> synthesise (double sampleRate);

    /** The phrase's length in seconds. */
    static constexpr double seconds = 2.4;
};

} // namespace kasmo::cli
