#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zavrin
{

/**
    The one reader of numbers that anyone may have written: a settings file,
    an environment variable, an X resource, a saved state, a host's text
    entry, a command line.

    A number is plain decimal notation, read whatever the locale: white space,
    a sign, digits with at most one point (at least one digit), and, only
    where the caller allows it, an exponent ("e" or "E", a sign, digits).
    Nothing else passes for one: no "inf" or "nan", no hexadecimal, no
    decimal comma, no digit grouping. A number longer than maxCharacters is
    no number at all.

    An exponent of more significant digits than any double needs reads as the
    infinity or zero it stands for (the framework's reader gathers it in an
    int, which overflows at ten digits). Otherwise the value is exactly the
    one the framework's juce::String::getDoubleValue gives for the same
    characters, which saved states rely on; a number beyond a double's range
    reads as an infinity, which read() refuses.

    Any thread; may allocate; no state.
*/
class PlainNumber
{
public:
    /** The longest number read, in characters from its sign to its last digit. */
    static constexpr int maxCharacters = 400;

    /** Whether an exponent belongs to the number or ends it ("1e5" is 1, then "e5"). */
    enum class Exponent
    {
        refused,
        allowed
    };

    /** A number found at the start of a text. */
    struct Reading
    {
        double value = 0.0;
        /** Where the number starts (after white space) and ends, in characters. */
        int start = 0;
        int end = 0;
        bool hasPoint = false;
        bool hasExponent = false;
    };

    /** The number that leads a text (after white space), or none. */
    static std::optional<Reading> readStart (const juce::String& text, Exponent exponent = Exponent::refused);

    /** The text, trimmed, as one finite number and nothing else; none when
        anything else is there or the number lies beyond a double's range. */
    static std::optional<double> read (const juce::String& text, Exponent exponent = Exponent::refused);

    /** Whole text as atol reads it, as GTK reads GDK_SCALE: the integer that
        leads it (a fraction cut off, "1.5" is 1), 0 when there is none; the
        result saturates at the ends of a 64-bit integer. */
    static juce::int64 readLeadingInteger (const juce::String& text);
};

} // namespace zavrin
