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

        if (c != 'e' && c != 'E')
            continue;

        if (at < utf8.size() && (utf8[at] == '+' || utf8[at] == '-'))
            bounded += utf8[at++];

        const auto digits = at;
        while (at < utf8.size() && isDigit (utf8[at]))
            ++at;

        auto significant = digits;
        while (significant < at && utf8[significant] == '0')
            ++significant;

        if (at - significant > longestExponent)
            bounded += beyondAnyDouble;
        else
            bounded.append (utf8, digits, at - digits);
    }

    return juce::String::fromUTF8 (bounded.data(), static_cast<int> (bounded.size())).getDoubleValue();
}

juce::Range<int> numberAt (const juce::String& text)
{
    int i = 0;
    const auto length = text.length();

    while (i < length && juce::CharacterFunctions::isWhitespace (text[i]))
        ++i;

    const auto start = i;

    if (i < length && (text[i] == '-' || text[i] == '+'))
        ++i;

    auto digits = 0;
    auto points = 0;

    for (; i < length && (juce::CharacterFunctions::isDigit (text[i]) || (text[i] == '.' && points == 0)); ++i)
    {
        if (text[i] == '.')
            ++points;
        else
            ++digits;
    }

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

} // namespace kasmo
