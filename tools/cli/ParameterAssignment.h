#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kasmo::cli
{

/**
    One "ID=VALUE" of the command line, applied to a processor's parameter as a
    host would set it.

    A value reads in the units that `info`, the window and hosts show, with or
    without its unit: "750", "750 ms" and "0.75 s" for the time; "60" and
    "60%" for the amounts shown in percent, Dry Drive included (also "Off");
    "4500", "4500 Hz", "4.5 kHz" and "4.5k" for the filters; "-6" and
    "-6 dB" for the output; a choice's name in any letter case, and for the
    division a note value as musicians write it (NoteDivision: "1/8.",
    "3/16", "1/8 triplet"); "on" or "off" (also yes, no, true, false, 1, 0)
    for a switch. Numbers are read as NumberArgument reads them.

    Whatever could be meant two ways is refused rather than guessed: a
    number for a choice (division=8 is not the eighth entry, nor 1/8), and a
    bare amount with a point that the parameter's own 0 to 1 scale would
    hold (mix=0.5 could be half or 0.5 %); "0.5%" says which. A value
    outside the parameter's range is refused, never clamped: a typo must not
    turn into a runaway echo.
*/
class ParameterAssignment
{
public:
    /** Splits "ID=VALUE". Throws CommandError (usage) when there is no "=". */
    explicit ParameterAssignment (const juce::String& assignment);

    /** Sets the parameter through the processor's parameters, notifying as a
        host does. Throws CommandError (usage) for an unknown ID or a value
        that cannot be read, is ambiguous or lies outside the parameter's
        range; the parameter is then left as it was. */
    void applyTo (juce::AudioProcessor& processor) const;

    const juce::String& getId() const noexcept { return id; }
    const juce::String& getValue() const noexcept { return value; }

private:
    juce::String id;
    juce::String value;
};

} // namespace kasmo::cli
