/*
 * Turns an option's text into a checked number in that option's own unit, or into a message
 * telling the user what to write instead. split cuts the text where the plain number ends and
 * hands back its reason for a refusal; read adds the option and its range to that reason and
 * throws. Once split, the number is scaled by its unit first and tested for range and wholeness
 * afterwards, so both tests see the converted value.
 */
#include "NumberArgument.h"

#include "CommandError.h"
#include "zavrin/PlainNumber.h"

#include <algorithm>
#include <cmath>

namespace kasmo::cli
{
namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

juce::String withUnit (const juce::String& number, const char* unit)
{
    return juce::String (unit).isEmpty() ? number : number + " " + unit;
}
} // namespace

std::optional<NumberArgument::Reading> NumberArgument::split (const juce::String& text, juce::String& problem)
{
    const auto t = text.trim();
    // The index of the first character after an optional sign, so "-0x10" is caught below as well
    // as "0x10".
    const auto sign = t.startsWithChar ('-') || t.startsWithChar ('+') ? 1 : 0;

    if (t.substring (sign).startsWithIgnoreCase ("0x"))
    {
        problem = "hexadecimal is not read; write the number in decimal";
        return {};
    }

    const auto number = zavrin::PlainNumber::readStart (t, zavrin::PlainNumber::Exponent::refused);

    if (! number.has_value())
    {
        // A number is refused only for its length when it starts as one.
        const auto startsAsNumber = isDigit (t[sign]) || (t[sign] == '.' && isDigit (t[sign + 1]));
        problem = t.isEmpty()      ? juce::String ("nothing to read")
                  : startsAsNumber ? "too long to be a number (" + juce::String (zavrin::PlainNumber::maxCharacters) + " characters at most)"
                                   : juce::String ("not a number");
        return {};
    }

    const auto i = number->end;
    const auto length = t.length();

    // "1,5": most likely a decimal comma, which would otherwise leave ",5" as a unit.
    if (i + 1 < length && t[i] == ',' && isDigit (t[i + 1]))
    {
        problem = "a decimal comma: write " + t.replaceFirstOccurrenceOf (",", ".") + " (with a point)";
        return {};
    }

    if (i < length && t[i] == '.')
    {
        problem = "not a number";
        return {};
    }

    // An e is taken for an exponent only with a digit or a sign right after it: "1e3" is refused,
    // while an e before a letter is left to begin a unit.
    if (i < length && (t[i] == 'e' || t[i] == 'E') && i + 1 < length && (isDigit (t[i + 1]) || t[i + 1] == '-' || t[i + 1] == '+'))
    {
        problem = "an exponent is not read; write the number out in full";
        return {};
    }

    Reading reading;
    reading.value = number->value;
    reading.unit = t.substring (i).trim();
    reading.hasPoint = number->hasPoint;
    return reading;
}

juce::String NumberArgument::Quantity::range() const
{
    return juce::String (minimum, decimals) + " to " + withUnit (juce::String (maximum, decimals), unit);
}

double NumberArgument::read (const Quantity& quantity, const juce::String& text)
{
    const auto said = juce::String (quantity.option) + " " + text.trim() + ": ";
    // This throws on every call, and the code after each call relies on that: reading is
    // dereferenced below without another check.
    const auto refuse = [&] (const juce::String& why) { throw CommandError ((said + why).toStdString(), CommandError::usage); };

    juce::String problem;
    const auto reading = split (text, problem);

    if (! reading.has_value())
        refuse (problem + "; " + quantity.what + " is " + quantity.range()
                + (juce::String (quantity.alternative).isEmpty() ? juce::String() : juce::String (", or ") + quantity.alternative));

    // Zero stands for "no unit matched", so a unit listed with a scale of 0 would be reported as
    // unknown.
    auto scale = 0.0;

    if (reading->unit.isEmpty() || reading->unit.equalsIgnoreCase (quantity.unit))
        scale = 1.0;

    for (const auto& unit : quantity.otherUnits)
        if (reading->unit.equalsIgnoreCase (unit.name))
            scale = unit.scale;

    if (scale == 0.0)
    {
        juce::StringArray units;

        if (juce::String (quantity.unit).isNotEmpty())
            units.add (quantity.unit);

        for (const auto& unit : quantity.otherUnits)
            units.add (unit.name);

        refuse ("\"" + reading->unit + "\" is not a unit of " + quantity.what
                + (units.isEmpty() ? juce::String (" (a plain number)") : " (" + units.joinIntoString (", ") + ")"));
    }

    // For an option in s that takes ms at a scale of 0.001, "250 ms" becomes 0.25.
    const auto value = reading->value * scale;
    // Where another unit could have been meant, the message says which one a bare number is in.
    const auto otherScales = std::any_of (quantity.otherUnits.begin(), quantity.otherUnits.end(), [] (const Unit& unit) { return unit.scale != 1.0; });
    const auto bare = reading->unit.isEmpty() && otherScales;
    // For that same option a bare "500" is shown as "500 s (a bare number is in s)".
    const auto shown = text.trim() + (reading->unit.isEmpty() ? withUnit ({}, quantity.unit) : juce::String())
                       + (bare ? juce::String (" (a bare number is in ") + quantity.unit + ")" : juce::String());

    // NaN compares false with both limits, so the range test alone would let it through.
    if (! std::isfinite (value) || value < quantity.minimum || value > quantity.maximum)
        refuse (shown + " lies outside " + quantity.what + "'s range, " + quantity.range());

    if (quantity.whole && value != std::floor (value))
        refuse (juce::String (quantity.what) + " is a whole number, " + quantity.range());

    return value;
}

} // namespace kasmo::cli
