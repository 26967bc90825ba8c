#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <optional>
#include <vector>

namespace kasmo::cli
{

/**
    How the command line reads every number it is given (--tail, --bpm,
    --rate, --block, --quality and the values of --set): a number as the
    kit's zavrin::PlainNumber reads it, without an exponent (a sign, digits
    with at most one point), then perhaps a unit.

    Nothing else passes for a number: no hexadecimal ("0x10"), no exponent,
    no "inf" or "nan", no decimal comma ("1,5" is answered with "write
    1.5"). Units are matched in any letter case, with or without a space
    before them.
*/
class NumberArgument
{
public:
    /** A number as written, split from its unit. */
    struct Reading
    {
        double value = 0.0;
        /** What followed the number, trimmed; empty for a bare number. */
        juce::String unit;
        /** True when the number was written with a decimal point. */
        bool hasPoint = false;
    };

    /** Splits a text into its number and unit; none, with the reason in
        problem ("not a number", "a decimal comma: write 1.5"), when the
        text does not start with a plain decimal number. */
    static std::optional<Reading> split (const juce::String& text, juce::String& problem);

    /** One unit an option takes, and how many of the option's own unit it is. */
    struct Unit
    {
        const char* name;
        double scale;
    };

    /** A number the command line reads for an option: its unit (the one its
        range is given in, and that a bare number is read in), the other units
        it takes, its range and whether it counts whole things. */
    struct Quantity
    {
        /** The option as the user typed it, for messages: "--tail". */
        const char* option;
        /** What the number is, for messages: "the tail". */
        const char* what;
        /** The unit of a bare number and of the range, as shown: "s", "BPM",
            "Hz"; empty for a plain count. */
        const char* unit;
        /** Further units, each with its scale to the option's own. */
        std::vector<Unit> otherUnits;
        double minimum;
        double maximum;
        /** Whole numbers only (samples). */
        bool whole = false;
        /** Decimals of the range in messages. */
        int decimals = 0;
        /** A word the option takes besides numbers, for messages: "auto". */
        const char* alternative = "";

        /** "20 to 999 BPM" */
        juce::String range() const;
    };

    /** Reads a text as the quantity, in its own unit. Throws CommandError
        (usage) with the option, the text, the unit a bare number is read in
        and the range, when it cannot be read or lies outside the range. */
    static double read (const Quantity& quantity, const juce::String& text);
};

} // namespace kasmo::cli
