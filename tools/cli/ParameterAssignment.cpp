#include "ParameterAssignment.h"

#include "CommandError.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
/** The value of text that is nothing but a finite decimal number. */
std::optional<double> plainNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return {};

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const auto number = std::strtod (start, &end);

    if (end == start || *end != '\0' || ! std::isfinite (number))
        return {};

    return number;
}

/** Where the number that leads the text starts and ends, as the
    framework's float reading finds it; an empty range when there is none. */
juce::Range<int> leadingNumber (const juce::String& text)
{
    int i = 0;
    const auto length = text.length();

    while (i < length && juce::CharacterFunctions::isWhitespace (text[i]))
        ++i;

    const auto start = i;

    if (i < length && (text[i] == '-' || text[i] == '+'))
        ++i;

    auto digits = 0;

    for (; i < length && (juce::CharacterFunctions::isDigit (text[i]) || text[i] == '.'); ++i)
        if (text[i] != '.')
            ++digits;

    if (digits == 0)
        return {};

    if (i < length && (text[i] == 'e' || text[i] == 'E'))
    {
        auto j = i + 1;

        if (j < length && (text[j] == '-' || text[j] == '+'))
            ++j;

        if (j < length && juce::CharacterFunctions::isDigit (text[j]))
        {
            while (j < length && juce::CharacterFunctions::isDigit (text[j]))
                ++j;

            i = j;
        }
    }

    return { start, i };
}

juce::String listOfIds (const juce::AudioProcessor& processor)
{
    juce::StringArray ids;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->getParameterID());

    return ids.joinIntoString (", ");
}

[[noreturn]] void unreadable (const juce::String& id, const juce::String& value, const juce::String& expected)
{
    throw CommandError (("--set " + id + "=" + value + ": cannot read \"" + value + "\" as " + expected).toStdString(),
                        CommandError::usage);
}

/** The reading of a text by a float parameter's own rule, and whether the
    range had to clamp it. The rules scale the text's leading number, so a
    reading that lands on an end of the range was clamped exactly when the
    same text with its number moved a little towards the inside lands
    there too. */
float readFloatText (const juce::RangedAudioParameter& parameter, const juce::String& text, bool& clamped)
{
    const auto normalised = parameter.getValueForText (text);
    clamped = false;

    if (normalised > 0.0f && normalised < 1.0f)
        return normalised;

    const auto number = leadingNumber (text);
    const auto x = text.substring (number.getStart(), number.getEnd()).getDoubleValue();

    if (x == 0.0)
    {
        // Every scaling of 0 is 0: the text asks for exactly 0.
        clamped = ! parameter.getNormalisableRange().getRange().contains (0.0f) && parameter.getNormalisableRange().end != 0.0f;
        return normalised;
    }

    const auto inward = (normalised >= 1.0f) == (x > 0.0) ? 1.0 - 1.0e-4 : 1.0 + 1.0e-4;
    const auto nudged = text.substring (0, number.getStart()) + juce::String (x * inward, 12) + text.substring (number.getEnd());
    const auto probe = parameter.getValueForText (nudged);
    clamped = probe <= 0.0f || probe >= 1.0f;
    return normalised;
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
    juce::RangedAudioParameter* parameter = nullptr;

    for (auto* candidate : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate))
            if (ranged->getParameterID() == id)
                parameter = ranged;

    if (parameter == nullptr)
        throw CommandError (("--set " + id + "=" + value + ": no parameter \"" + id + "\"; the IDs are " + listOfIds (processor))
                                .toStdString(),
                            CommandError::usage);

    const auto& range = parameter->getNormalisableRange();
    float normalised = 0.0f;
    auto clamped = false;

    if (const auto number = plainNumber (value))
    {
        // Natural units, as the parameter holds them.
        const auto natural = static_cast<float> (*number);
        clamped = natural < range.start || natural > range.end;
        normalised = parameter->convertTo0to1 (range.snapToLegalValue (natural));

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            if (! clamped && natural != std::round (natural))
                unreadable (id, value, "one of " + choice->choices.joinIntoString (", ") + " or their index 0 to " + juce::String (choice->choices.size() - 1));
    }
    else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // The framework's rule matches a choice's name exactly; a name in
        // another letter case is still clearly meant.
        auto index = choice->choices.indexOf (value);

        if (index < 0)
            index = choice->choices.indexOf (value, true);

        if (index < 0)
            unreadable (id, value, "one of " + choice->choices.joinIntoString (", "));

        normalised = parameter->getValueForText (choice->choices[index]);
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        // The framework reads any other text as a number and so as off.
        static const juce::StringArray words { "on", "off", "yes", "no", "true", "false" };

        if (! words.contains (value, true))
            unreadable (id, value, "on or off (or yes, no, true, false, 1, 0)");

        normalised = parameter->getValueForText (value);
    }
    else
    {
        if (leadingNumber (value).isEmpty())
            unreadable (id, value, "a number, with or without its unit");

        normalised = readFloatText (*parameter, value, clamped);
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();

    if (! clamped)
        return {};

    const auto unit = parameter->getLabel().isNotEmpty() ? " " + parameter->getLabel() : juce::String();
    const auto limits = plainNumber (value).has_value()
                            ? juce::String (range.start) + " to " + juce::String (range.end) + unit
                            : parameter->getText (0.0f, 0) + " to " + parameter->getText (1.0f, 0);

    return id + "=" + value + " lies outside " + limits + "; clamped to " + parameter->getCurrentValueAsText();
}
