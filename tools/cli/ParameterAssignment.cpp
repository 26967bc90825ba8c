#include "ParameterAssignment.h"

#include "CommandError.h"
#include "NumberText.h"
#include "ParameterTexts.h"

#include <cmath>

namespace
{
/** The units each float parameter's text may carry after its number, in
    lower case; an empty unit is the bare number. */
juce::StringArray unitsOf (const juce::String& id)
{
    if (id == "time")
        return { "", "ms", "s" };

    if (id == "tone" || id == "lowcut")
        return { "", "hz", "khz", "k" };

    if (id == "output")
        return { "", "db" };

    return { "", "%" };
}

/** The amounts that show as percentages, where a bare number is a percentage too. */
bool showsPercent (const juce::String& id) { return unitsOf (id).contains ("%"); }

juce::String listOfIds (const juce::AudioProcessor& processor)
{
    juce::StringArray ids;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->getParameterID());

    return ids.joinIntoString (", ");
}

/** The whole text as an integer, if it is nothing else. */
bool isWholeNumber (const juce::String& text, int& number)
{
    const auto digits = text.trim();

    if (digits.isEmpty() || ! digits.substring (digits.startsWithChar ('-') || digits.startsWithChar ('+') ? 1 : 0).containsOnly ("0123456789")
        || digits.length() > 9)
        return false;

    number = digits.getIntValue();
    return true;
}
} // namespace

ParameterAssignment::ParameterAssignment (const juce::String& assignment)
{
    if (! assignment.containsChar ('='))
        throw CommandError (("--set " + assignment + ": write ID=VALUE, e.g. --set time=750").toStdString(), CommandError::usage);

    id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
}

juce::String ParameterAssignment::applyTo (juce::AudioProcessor& processor) const
{
    const auto refuse = [this] (const juce::String& why) {
        throw CommandError (("--set " + id + "=" + value + ": " + why).toStdString(), CommandError::usage);
    };

    juce::RangedAudioParameter* parameter = nullptr;

    for (auto* candidate : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate))
            if (ranged->getParameterID() == id)
                parameter = ranged;

    if (parameter == nullptr)
        refuse ("no parameter \"" + id + "\"; the IDs are " + listOfIds (processor));

    float normalised = 0.0f;
    juce::String note;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // A name in any letter case, or the index a host stores.
        auto index = choice->choices.indexOf (value, true);
        int number = 0;

        if (index < 0 && isWholeNumber (value, number) && number >= 0 && number < choice->choices.size())
            index = number;

        if (index < 0)
            refuse ("cannot read \"" + value + "\" as one of " + choice->choices.joinIntoString (", ") + " (or their index 0 to "
                    + juce::String (choice->choices.size() - 1) + ")");

        normalised = choice->convertTo0to1 (static_cast<float> (index));
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        // The framework reads any other text as a number and so as off.
        static const juce::StringArray on { "on", "yes", "true", "1" }, off { "off", "no", "false", "0" };

        if (! on.contains (value, true) && ! off.contains (value, true))
            refuse ("cannot read \"" + value + "\" as on or off (or yes, no, true, false, 1, 0)");

        normalised = on.contains (value, true) ? 1.0f : 0.0f;
    }
    else
    {
        const auto unit = ParameterTexts::unitOf (value);
        const auto isOff = id == "drive" && value.equalsIgnoreCase ("off");

        if (! isOff && kasmo::numberAt (value).isEmpty())
            refuse ("cannot read \"" + value + "\" as a number, with or without its unit");

        if (! isOff && ! unitsOf (id).contains (unit.toLowerCase()))
            refuse ("\"" + unit + "\" is not a unit of " + parameter->getName (64) + " (" + unitsOf (id).joinIntoString (", ").substring (2) + ")");

        // As the window shows it: a bare amount is a percentage, Dry Drive's too.
        const auto bare = unit.isEmpty() && ! isOff;
        const auto text = bare && showsPercent (id) ? value + "%" : value;
        const auto natural = *ParameterTexts::readFloat (id, text);
        const auto& range = parameter->getNormalisableRange();

        if (! std::isfinite (natural) || natural < range.start || natural > range.end)
            refuse (value + " lies outside " + parameter->getName (64) + "'s range, " + parameter->getText (0.0f, 0) + " to "
                    + parameter->getText (1.0f, 0));

        normalised = parameter->convertTo0to1 (natural);

        if (bare && showsPercent (id) && natural > 0.0f && natural <= 0.011f)
            note = id + "=" + value + " reads as " + value + "% (a bare number is a percentage, as the window shows it)";
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
    return note;
}
