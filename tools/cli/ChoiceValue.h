#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kasmo::cli
{

/**
    A choice's value as the command line reads it: the choice's name in any
    letter case, and for the division a note value as musicians write it
    (NoteDivision). A number is refused, since it could be an index or part
    of a name, with the name it most likely meant ("did you mean 1/8?").
*/
struct ChoiceValue
{
    /** The parameter's normalised value for the text. Throws CommandError
        (usage) with the reason when it names no choice. */
    static float read (const juce::AudioParameterChoice& choice, const juce::String& id, const juce::String& value);
};

} // namespace kasmo::cli
