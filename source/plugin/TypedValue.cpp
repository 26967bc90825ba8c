/*
 * Turns typed text into a normalised value: a choice is matched by name and answered at once,
 * while switches and other parameters must pass a check of the text before their own conversion
 * runs.
 */
#include "TypedValue.h"

#include "NumberText.h"

#include <cmath>

namespace
{
bool startsWithNumber (const juce::String& text)
{
    // Both tests are needed: "1e999" has a range of its own but reads as infinity.
    return ! kasmo::numberAt (text).isEmpty() && std::isfinite (kasmo::readNumber (text));
}

bool isSwitchWord (const juce::String& text)
{
    for (const auto* word : { "on", "off", "yes", "no", "true", "false" })
        if (text.equalsIgnoreCase (word))
            return true;

    return false;
}
} // namespace

std::optional<float> TypedValue::read (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return {};

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        // The index is normalised: the second of three names is index 1, which gives 0.5.
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase (trimmed))
                return choice->convertTo0to1 (static_cast<float> (i));

        return {};
    }

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (! isSwitchWord (trimmed) && ! startsWithNumber (trimmed))
            return {};
    }
    else if (! startsWithNumber (trimmed) && ! trimmed.equalsIgnoreCase (parameter.getText (0.0f, 0)))
    {
        return {};
    }

    // The parameter's own rule, as a host's text entry uses it; the range clamps.
    const auto value = parameter.getValueForText (trimmed);
    // NaN has to be caught before the clamp, since its comparisons are false for NaN and would let
    // it through.
    return std::isfinite (value) ? std::optional<float> (juce::jlimit (0.0f, 1.0f, value)) : std::nullopt;
}
