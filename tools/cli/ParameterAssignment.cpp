#include "ParameterAssignment.h"

#include "CommandError.h"
#include "NearestName.h"
#include "NoteDivision.h"
#include "NumberArgument.h"
#include "ParameterTexts.h"

#include <cmath>

namespace kasmo::cli
{
namespace
{
/** How a float parameter reads a bare number, and the units it takes after
    one, in lower case. */
struct Units
{
    const char* bareMeans;
    juce::StringArray names;
};

Units unitsOf (const juce::String& id)
{
    if (id == "time")
        return { "in ms", { "ms", "s" } };

    if (id == "tone" || id == "lowcut")
        return { "in Hz", { "hz", "khz", "k" } };

    if (id == "output")
        return { "in dB", { "db" } };

    return { "a percentage", { "%" } };
}

/** The amounts that show as percentages, where a bare number is a percentage
 * too. */
bool showsPercent (const juce::String& id)
{
    return unitsOf (id).names.contains ("%");
}

std::vector<std::string> idsOf (const juce::AudioProcessor& processor)
{
    std::vector<std::string> ids;

    for (auto* parameter : processor.getParameters())
        if (auto* withId =
                dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.push_back (withId->getParameterID().toStdString());

    return ids;
}

/** "1/8" when a choice of that name exists for a bare number: the division a
    user most likely means by division=8; empty otherwise. */
juce::String divisionMeant (const juce::StringArray& choices,
                            const juce::String& number)
{
    const auto name = "1/" + number.trim();
    return choices.contains (name) ? name : juce::String();
}

/** A number as short as it can be written: 50, 12.5, 110. */
juce::String shortNumber (double value)
{
    return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (
        ".");
}
} // namespace

ParameterAssignment::ParameterAssignment (const juce::String& assignment)
{
    if (! assignment.containsChar ('='))
        throw CommandError (
            ("--set " + assignment + ": write ID=VALUE, e.g. --set time=750")
                .toStdString(),
            CommandError::usage);

    id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
}

void ParameterAssignment::applyTo (juce::AudioProcessor& processor) const
{
    const auto refuse = [this] (const juce::String& why) {
        throw CommandError (("--set " + id + "=" + value + ": " + why).toStdString(),
                            CommandError::usage);
    };

    juce::RangedAudioParameter* parameter = nullptr;

    for (auto* candidate : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate))
            if (ranged->getParameterID() == id)
                parameter = ranged;

    if (parameter == nullptr)
    {
        const auto ids = idsOf (processor);
        juce::StringArray all;

        for (const auto& known : ids)
            all.add (known);

        refuse ("no parameter \"" + id + "\"" + juce::String (NearestName::suggestion (id.toStdString(), ids)) + " (the IDs are " + all.joinIntoString (", ") + ")");
    }

    float normalised = 0.0f;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // A choice is named, in any letter case; a number could be an index
        // or part of a name, so it is refused with what it may have meant.
        auto index = choice->choices.indexOf (value, true);

        if (index < 0 && id == "division")
            index = NoteDivision::find (value).value_or (-1);

        if (index < 0)
        {
            juce::String problem;
            const auto reading = NumberArgument::split (value, problem);
            const auto isNumber = reading.has_value() && reading->unit.isEmpty();
            const auto meant =
                isNumber ? divisionMeant (choice->choices, value) : juce::String();
            std::vector<std::string> names;

            for (const auto& name : choice->choices)
                names.push_back (name.toStdString());

            refuse ((isNumber ? juce::String ("a choice is given by its name")
                              : "no such choice")
                    + ", one of " + choice->choices.joinIntoString (", ") + (meant.isNotEmpty() ? "; did you mean " + meant + "?" : juce::String (NearestName::suggestion (value.toStdString(), names))));
        }

        normalised = choice->convertTo0to1 (static_cast<float> (index));
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        // The framework reads any other text as a number and so as off.
        static const juce::StringArray on { "on", "yes", "true", "1" },
            off { "off", "no", "false", "0" };

        if (! on.contains (value, true) && ! off.contains (value, true))
            refuse ("cannot read \"" + value + "\" as on or off (or yes, no, true, false, 1, 0)");

        normalised = on.contains (value, true) ? 1.0f : 0.0f;
    }
    else
    {
        const auto name = parameter->getName (64);
        const auto range = name + "'s range is " + parameter->getText (0.0f, 0) + " to " + parameter->getText (1.0f, 0);
        const auto units = unitsOf (id);
        const auto isOff = id == "drive" && value.equalsIgnoreCase ("off");
        juce::String text = value;
        auto bare = false;

        if (! isOff)
        {
            juce::String problem;
            const auto reading = NumberArgument::split (value, problem);

            if (! reading.has_value())
                refuse (problem + "; " + range);

            if (reading->unit.isNotEmpty() && ! units.names.contains (reading->unit.toLowerCase()))
                refuse ("\"" + reading->unit + "\" is not a unit of " + name + " (" + units.names.joinIntoString (", ") + "); " + range);

            bare = reading->unit.isEmpty();
            const auto& scale = parameter->getNormalisableRange();

            // The host and the saved state hold the amounts from 0 to 1: such a
            // number written with a point is refused rather than read as a
            // percentage of a hundredth of what was meant.
            if (bare && showsPercent (id) && reading->hasPoint && reading->value > 0.0 && reading->value <= scale.end)
                refuse (id + "=" + value + " would be " + value + "%; write " + shortNumber (reading->value * 100.0) + " (or " + shortNumber (reading->value * 100.0) + "%) for " + value + " of the whole, or " + value + "% if you mean it");

            if (bare && showsPercent (id))
                text = value + "%";
        }

        const auto natural = *ParameterTexts::readFloat (id, text);
        const auto& scale = parameter->getNormalisableRange();

        if (! std::isfinite (natural) || natural < scale.start || natural > scale.end)
        {
            auto why =
                value + (bare ? " (a bare number is " + juce::String (units.bareMeans) + ")" : juce::String()) + " lies outside " + range.replace (" is ", ", ");

            // "time=1.5" most likely meant seconds.
            if (bare && id == "time" && natural * 1000.0f >= scale.start && natural * 1000.0f <= scale.end)
                why += "; write " + value + " s for seconds";

            refuse (why);
        }

        normalised = parameter->convertTo0to1 (natural);
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

} // namespace kasmo::cli
