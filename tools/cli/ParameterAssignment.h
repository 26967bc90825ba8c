#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    One "ID=VALUE" of the command line, applied to a processor's parameter as a
    host would set it.

    A plain number is the value in the parameter's own units (milliseconds,
    hertz, decibels, the 0 to 1 amount, a choice's index, 0 or 1 for a
    switch). Anything else is read by the parameter's own text-to-value rule,
    as a host reads typed text: "4.5 kHz", "40%", "Iron", "on", "1/8D".
*/
class ParameterAssignment
{
public:
    /** Splits "ID=VALUE". Throws CommandError (usage) when there is no "=". */
    explicit ParameterAssignment (const juce::String& assignment);

    /** Sets the parameter through the processor's parameters, notifying as a
        host does. Throws CommandError (usage) for an unknown ID or a value
        that cannot be read.

        @returns a note to show the user when the value lay outside the
                 parameter's range and was clamped; empty otherwise
    */
    juce::String applyTo (juce::AudioProcessor& processor) const;

    const juce::String& getId() const noexcept { return id; }
    const juce::String& getValue() const noexcept { return value; }

private:
    juce::String id;
    juce::String value;
};
