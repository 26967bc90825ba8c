/*
 * Reads the number that leads a text and finds where it stands, through the same PlainNumber call,
 * so that value and position agree; only the value reading also knows the named values.
 */
#include "NumberText.h"

#include "zavrin/PlainNumber.h"

#include <limits>
#include <optional>

namespace kasmo
{
namespace
{
using zavrin::PlainNumber;

/** "nan" and "inf" after white space and a sign, as the framework reads them. */
std::optional<double> namedValue (const juce::String& text)
{
    auto rest = text.trimStart();
    const auto negative = rest.startsWithChar ('-');

    // The sign is noted before it is cut off: "-inf" becomes "inf" here and still gives minus
    // infinity, while "-nan" gives the same NaN as "nan".
    if (negative || rest.startsWithChar ('+'))
        rest = rest.substring (1);

    if (rest.startsWithIgnoreCase ("nan"))
        return std::numeric_limits<double>::quiet_NaN();

    if (rest.startsWithIgnoreCase ("inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    return {};
}
} // namespace

double readNumber (const juce::String& text)
{
    if (const auto named = namedValue (text))
        return *named;

    const auto reading = PlainNumber::readStart (text, PlainNumber::Exponent::allowed);
    return reading.has_value() ? reading->value : 0.0;
}

juce::Range<int> numberAt (const juce::String& text)
{
    const auto reading = PlainNumber::readStart (text, PlainNumber::Exponent::allowed);
    return reading.has_value() ? juce::Range<int> (reading->start, reading->end) : juce::Range<int>();
}

} // namespace kasmo
