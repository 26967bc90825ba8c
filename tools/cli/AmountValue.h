#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kasmo::cli
{

/**
    A continuous parameter's value as the command line reads it, in the units
    `info`, the window and hosts show, with or without the unit: "750",
    "750 ms" and "0.75 s" for the time; "60" and "60%" for the amounts shown
    in percent, Dry Drive included (also "Off"); "4500", "4500 Hz",
    "4.5 kHz" and "4.5k" for the filters; "-6" and "-6 dB" for the output.

    A bare amount written with a point that the parameter's own 0 to 1 scale
    would hold (mix=0.5) is refused, since it could be half or 0.5 %; a value
    outside the range is refused, never clamped.
*/
struct AmountValue
{
    /** The parameter's normalised value for the text. Throws CommandError
        (usage) with the reason and the range when it cannot be read, could
        be read two ways, or lies outside the range. */
    static float read (const juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& value);
};

} // namespace kasmo::cli
