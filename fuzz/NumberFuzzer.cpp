// The one reader of numbers that anyone may have written (settings, the
// environment, X resources, saved states, hosts' texts, command lines).
//
// An input is a text, decoded as every outside text is. For both grammars
// (with and without an exponent): a number found lies inside the text, is
// no longer than the limit, and is read as the framework reads the same
// characters wherever the framework can (no exponent beyond four digits);
// a whole-text reading is finite. Leading integers and the plug-in's own
// reading of a text never overflow (UBSan stops the run if they do).

#include "NumberText.h"
#include "fuzz/FuzzSupport.h"
#include "zavrin/PlainNumber.h"
#include "zavrin/TextFromBytes.h"

#include <cmath>
#include <cstdint>

using fuzzsupport::check;
using zavrin::PlainNumber;

namespace
{
void checkReading (const juce::String& text, PlainNumber::Exponent exponent)
{
    const auto reading = PlainNumber::readStart (text, exponent);

    if (! reading.has_value())
        return;

    check (0 <= reading->start && reading->start < reading->end && reading->end <= text.length(), "a number outside its text: " + text.quoted());
    check (reading->end - reading->start <= PlainNumber::maxCharacters, "a number longer than the limit: " + text.quoted());
    check (exponent == PlainNumber::Exponent::allowed || ! reading->hasExponent, "an exponent read where none is allowed: " + text.quoted());

    const auto number = text.substring (reading->start, reading->end);
    const auto exponentDigits = number.fromFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-0").length();

    if (exponentDigits <= 4)
    {
        const auto framework = number.getDoubleValue();
        check (reading->value == framework || (std::isnan (reading->value) && std::isnan (framework)),
               "read " + juce::String (reading->value) + " where the framework reads " + juce::String (framework) + ": " + number.quoted());
    }

    if (const auto whole = PlainNumber::read (text, exponent))
        check (std::isfinite (*whole), "a whole number that is not finite: " + text.quoted());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = zavrin::textFromBytes (data, size);

    checkReading (text, PlainNumber::Exponent::refused);
    checkReading (text, PlainNumber::Exponent::allowed);

    const auto integer = PlainNumber::readLeadingInteger (text);
    const auto plugin = kasmo::readNumber (text);
    juce::ignoreUnused (integer, plugin, kasmo::numberAt (text));
    return 0;
}
