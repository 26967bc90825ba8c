/*
 * Scans text by hand and collects a sanitised ASCII copy, which the framework's converter then
 * turns into a double. The scan for a leading number does the work and reports where the number
 * ends; the whole-text reader calls it on trimmed text and accepts only a finite number that ends
 * where the text does. The integer reader is separate and saturates instead of failing.
 */
#include "zavrin/PlainNumber.h"

#include <cmath>
#include <limits>
#include <string>

namespace zavrin
{
namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

/** A double's exponents stay within ±324: four significant digits say
    everything an exponent can mean, and five nines stand for any longer one. */
constexpr size_t longestExponent = 4;
constexpr const char* beyondAnyExponent = "99999";
} // namespace

std::optional<PlainNumber::Reading> PlainNumber::readStart (const juce::String& text, Exponent exponent)
{
    auto p = text.getCharPointer();
    auto at = 0;

    while (! p.isEmpty() && p.isWhitespace())
    {
        ++p;
        ++at;
    }

    Reading reading;
    reading.start = at;

    // The number as the framework's reader will see it: plain ASCII, its
    // exponent bounded.
    std::string characters;
    // Moves the copy, the text pointer and the character count on together, so that the end
    // reported matches what was collected.
    const auto take = [&] {
        characters += static_cast<char> (*p);
        ++p;
        ++at;
    };

    if (*p == '-' || *p == '+')
        take();

    auto digits = 0;

    for (; isDigit (*p) || (*p == '.' && ! reading.hasPoint); take())
    {
        // Checked before a character is taken: sign and point count too, and a 401st character
        // makes the whole text no number.
        if (at - reading.start >= maxCharacters)
            return {};

        if (*p == '.')
            reading.hasPoint = true;
        else
            ++digits;
    }

    if (digits == 0)
        return {};

    if (exponent == Exponent::allowed && (*p == 'e' || *p == 'E'))
    {
        // Looks ahead without moving p, so in "5e" or "5e+" the number ends before the e and reads
        // as 5.
        auto q = p + 1;
        auto end = at + 1;
        std::string sign;

        if (*q == '-' || *q == '+')
        {
            sign = static_cast<char> (*q);
            ++q;
            ++end;
        }

        if (isDigit (*q))
        {
            std::string significant;

            for (; isDigit (*q); ++q, ++end)
            {
                if (end - reading.start >= maxCharacters)
                    return {};

                // Leading zeros are dropped so that they don't count as significant: "1e0005"
                // keeps just "5".
                if (! significant.empty() || *q != '0')
                    significant += static_cast<char> (*q);
            }

            // The sign is kept apart, so 1e-12345 becomes 1e-99999 and still reads as zero.
            if (significant.size() > longestExponent)
                significant = beyondAnyExponent;

            characters += "e" + sign + (significant.empty() ? std::string ("0") : significant);
            reading.hasExponent = true;
            p = q;
            at = end;
        }
    }

    reading.end = at;

    auto ascii = juce::CharPointer_ASCII (characters.c_str());
    reading.value = juce::CharacterFunctions::readDoubleValue (ascii);
    return reading;
}

std::optional<double> PlainNumber::read (const juce::String& text, Exponent exponent)
{
    const auto trimmed = text.trim();
    const auto reading = readStart (trimmed, exponent);

    if (! reading.has_value() || reading->end != trimmed.length() || ! std::isfinite (reading->value))
        return {};

    return reading->value;
}

juce::int64 PlainNumber::readLeadingInteger (const juce::String& text)
{
    constexpr auto largest = std::numeric_limits<juce::int64>::max();
    constexpr auto smallest = std::numeric_limits<juce::int64>::min();

    auto p = text.getCharPointer();

    while (! p.isEmpty() && p.isWhitespace())
        ++p;

    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;

    for (; isDigit (*p); ++p)
    {
        const auto digit = static_cast<juce::int64> (*p - '0');

        // Gathered on the negative side, which holds one more than the positive.
        if (value < (smallest + digit) / 10)
            return negative ? smallest : largest;

        // For digit 8 the bound above is -922337203685477580, so that value still takes the digit
        // and lands on smallest; for 9 it truncates to -922337203685477579 and the result
        // saturates.
        value = value * 10 - digit;
    }

    if (negative)
        return value;

    // Smallest has no positive counterpart, so negating it would overflow.
    return value == smallest ? largest : -value;
}

} // namespace zavrin
