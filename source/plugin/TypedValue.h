#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/**
    A value typed into the window for one parameter, read as a host's text
    entry reads it: the parameter's own text-to-value rule ("1.5 s", "375 ms",
    "6.5k", "-3 dB", "40%", "Off"), a choice's name in any case, or a switch's
    on and off words.

    Unlike a host, it refuses a text it cannot read rather than making 0 of
    it: a float parameter needs a number at the start of the text (or the text
    it shows at the bottom of its range, such as Dry Drive's "Off"), a choice
    one of its names, a switch a word or a number.

    May allocate; message thread (or any thread but the audio thread).
*/
struct TypedValue
{
    /** The parameter's normalised value for the text, within its range;
        none when the text cannot be read. */
    static std::optional<float> read (const juce::RangedAudioParameter& parameter, const juce::String& text);
};
