#include "AmountValue.h"

#include "CommandError.h"
#include "NumberArgument.h"
#include "ParameterTexts.h"

#include <cmath>

namespace kasmo::cli
{
namespace
{
/** How a parameter reads a bare number, and the units it takes after one, in lower case. */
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

/** A number as short as it can be written: 50, 12.5, 110. */
juce::String shortNumber (double value)
{
    return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

[[noreturn]] void refuse (const juce::String& why) { throw CommandError (why.toStdString(), CommandError::usage); }

/** A value as the parameter's own text reader takes it (a bare amount gets
    its percent sign), and whether it was a bare number. */
struct Written
{
    juce::String text;
    bool bare = false;
};

/** Refuses what is no number, a unit the parameter does not take, and a bare
    amount that could be read two ways. */
Written asWritten (const juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& value, const juce::String& range)
{
    const auto units = unitsOf (id);
    const auto percent = units.names.contains ("%");
    juce::String problem;
    const auto reading = NumberArgument::split (value, problem);

    if (! reading.has_value())
        refuse (problem + "; " + range);

    if (reading->unit.isNotEmpty() && ! units.names.contains (reading->unit.toLowerCase()))
        refuse ("\"" + reading->unit + "\" is not a unit of " + parameter.getName (64) + " (" + units.names.joinIntoString (", ") + "); " + range);

    const auto bare = reading->unit.isEmpty();

    // The host and the saved state hold the amounts from 0 to 1: such a
    // number written with a point is refused rather than read as a
    // percentage of a hundredth of what was meant.
    if (bare && percent && reading->hasPoint && reading->value > 0.0 && reading->value <= parameter.getNormalisableRange().end)
    {
        const auto whole = shortNumber (reading->value * 100.0);
        refuse (id + "=" + value + " would be " + value + "%; write " + whole + " (or " + whole + "%) for " + value + " of the whole, or " + value
                + "% if you mean it");
    }

    return { bare && percent ? value + "%" : value, bare };
}
} // namespace

float AmountValue::read (const juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& value)
{
    const auto range = parameter.getName (64) + "'s range is " + parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
    const auto isOff = id == "drive" && value.equalsIgnoreCase ("off");
    const auto written = isOff ? Written { value } : asWritten (parameter, id, value, range);
    const auto bare = written.bare;
    const auto natural = *ParameterTexts::readFloat (id, written.text);
    const auto& scale = parameter.getNormalisableRange();

    if (std::isfinite (natural) && natural >= scale.start && natural <= scale.end)
        return parameter.convertTo0to1 (natural);

    auto why = value + (bare ? " (a bare number is " + juce::String (unitsOf (id).bareMeans) + ")" : juce::String()) + " lies outside "
               + range.replace (" is ", ", ");

    // "time=1.5" most likely meant seconds.
    if (bare && id == "time" && natural * 1000.0f >= scale.start && natural * 1000.0f <= scale.end)
        why += "; write " + value + " s for seconds";

    refuse (why);
}

} // namespace kasmo::cli
