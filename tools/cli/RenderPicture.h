#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace kasmo::cli
{

/**
    A picture of one render, in the plug-in's colours: the left and right
    waveforms of the output over those of the dry input, and a spectrogram of
    the output, on one time axis. The repeats, their decay, their spread
    between the channels and their colour can be seen at a glance.

    Uses only JUCE's software renderer: any thread, no display needed.
*/
class RenderPicture
{
public:
    static constexpr int width = 1200;
    static constexpr int height = 720;

    /** @param dry       the input, one or two channels
        @param output    the render, two channels, at least as long as dry
        @param title     the setting's name, shown large
        @param subtitle  its parameters, shown small
    */
    static juce::Image draw (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& output, double sampleRate,
                             const juce::String& title, const juce::String& subtitle);
};

} // namespace kasmo::cli
