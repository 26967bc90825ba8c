#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kasmo::cli
{

/**
    One "ID=VALUE" of the command line, applied to a processor's parameter as a
    host would set it. The value is read as its parameter's kind reads it:
    a choice by its name (ChoiceValue), a switch as on or off (SwitchValue),
    anything else as an amount in the units the window shows (AmountValue).
    Numbers are read as NumberArgument reads them.

    Whatever could be meant two ways is refused rather than guessed, and a
    value outside the parameter's range is refused, never clamped: a typo
    must not turn into a runaway echo.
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
