/*
 * Looks a text up among a choice's names, then, for the division, among note values, and converts
 * the index found to the normalised value. Text that matches neither is examined once more, only
 * to word the error: a bare number gets a different reason and perhaps a division as suggestion.
 */
#include "ChoiceValue.h"

#include "CommandError.h"
#include "NearestName.h"
#include "NoteDivision.h"
#include "NumberArgument.h"

namespace kasmo::cli
{
namespace
{
/** "1/8" when a choice of that name exists for a bare number: the division a
    user most likely means by division=8; empty otherwise. */
juce::String divisionMeant (const juce::StringArray& choices, const juce::String& number)
{
    // For "8" this looks for "1/8"; a choice without such a name yields no guess.
    const auto name = "1/" + number.trim();
    return choices.contains (name) ? name : juce::String();
}
} // namespace

float ChoiceValue::read (const juce::AudioParameterChoice& choice, const juce::String& id, const juce::String& value)
{
    auto index = choice.choices.indexOf (value, true);

    // Tried second, so an exact choice name wins over a note value; -1 keeps "not found" in one
    // form.
    if (index < 0 && id == "division")
        index = NoteDivision::find (value).value_or (-1);

    if (index >= 0)
        return choice.convertTo0to1 (static_cast<float> (index));

    juce::String problem;
    const auto reading = NumberArgument::split (value, problem);
    const auto isNumber = reading.has_value() && reading->unit.isEmpty();
    const auto meant = isNumber ? divisionMeant (choice.choices, value) : juce::String();
    std::vector<std::string> names;

    for (const auto& name : choice.choices)
        names.push_back (name.toStdString());

    // Without a likely division, the suggestion comes from the nearest name.
    const auto suggestion = meant.isNotEmpty() ? "; did you mean " + meant + "?" : juce::String (NearestName::suggestion (value.toStdString(), names));
    throw CommandError (((isNumber ? juce::String ("a choice is given by its name") : "no such choice") + ", one of " + choice.choices.joinIntoString (", ")
                         + suggestion)
                            .toStdString(),
                        CommandError::usage);
}

} // namespace kasmo::cli
