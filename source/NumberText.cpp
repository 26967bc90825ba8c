/*
 * Reads a number from text through JUCE's own parser, after copying the text byte by byte and
 * shortening exponents too long to matter.
 */
#include "NumberText.h"

#include <string>

namespace kasmo
{

double readNumber (const juce::String& text)
{
    // A double's exponents stay within ±324, so four digits say everything
    // an exponent can mean.
    constexpr size_t longestExponent = 4;
    constexpr const char* beyondAnyDouble = "99999";

    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    const auto utf8 = text.toStdString();
    std::string bounded;
    bounded.reserve (utf8.size());

    for (size_t at = 0; at < utf8.size();)
    {
        const auto c = utf8[at++];
        bounded += c;

        // An "e" inside a word passes through unchanged, since no digits follow it.
        if (c != 'e' && c != 'E')
            continue;

        if (at < utf8.size() && (utf8[at] == '+' || utf8[at] == '-'))
            bounded += utf8[at++];

        const auto digits = at;
        while (at < utf8.size() && isDigit (utf8[at]))
            ++at;

        // Leading zeros don't count towards the length: "1e00012" has two significant digits and
        // is copied whole.
        auto significant = digits;
        while (significant < at && utf8[significant] == '0')
            ++significant;

        // The sign is already copied, so "1e-123456" becomes "1e-99999" and still reads as 0.
        if (at - significant > longestExponent)
            bounded += beyondAnyDouble;
        else
            bounded.append (utf8, digits, at - digits);
    }

    return juce::String::fromUTF8 (bounded.data(), static_cast<int> (bounded.size())).getDoubleValue();
}

} // namespace kasmo
