/*
 * Pins down how numbers are read from text, in three ways: a text that must be one number as a
 * whole, a number that leads a longer text, and a leading integer. Tables give the expected value
 * or its absence for each text. Further tests compare the values with the framework's own reader,
 * try the limit on length, and change the process's locale to show that it has no influence.
 */
#include "zavrin/PlainNumber.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

using zavrin::PlainNumber;

namespace
{
constexpr auto allowed = PlainNumber::Exponent::allowed;
} // namespace

TEST (PlainNumber, AWholeTextIsOnePlainNumberOrNone)
{
    struct Case
    {
        const char* text;
        // An empty optional means the text is refused. There are two columns because exponents are
        // read only when asked for: "2e0" is none by default and 2 with them.
        std::optional<double> plain;
        std::optional<double> withExponent;
    };

    // The two ends of the range differ: 1e400 is refused as an infinity, while 1e-9999999999 comes
    // so close to zero that it is read as 0.
    const Case cases[] = {
        { "2", 2.0, 2.0 },
        { " 1.25\n", 1.25, 1.25 },
        { "-0.5", -0.5, -0.5 },
        { "+3", 3.0, 3.0 },
        { ".5", 0.5, 0.5 },
        { "5.", 5.0, 5.0 },
        { "2e0", {}, 2.0 },
        { "1.5E-3", {}, 0.0015 },
        // Beyond a double's range: an infinity, which a whole number is not.
        { "1e400", {}, {} },
        { "1e9999999999", {}, {} },
        { "1e-9999999999", {}, 0.0 },
        { "", {}, {} },
        { " ", {}, {} },
        { ".", {}, {} },
        { "-", {}, {} },
        { "two", {}, {} },
        { "2x", {}, {} },
        { "1,5", {}, {} },
        { "1 000", {}, {} },
        { "0x10", {}, {} },
        { "--2", {}, {} },
        { "+-2", {}, {} },
        { "2 2", {}, {} },
        { "1.5.3", {}, {} },
        { "1e", {}, {} },
        { "1e+", {}, {} },
        { "nan", {}, {} },
        { "NaN", {}, {} },
        { "inf", {}, {} },
        { "-Infinity", {}, {} },
        { "\xd9\xa3", {}, {} }, // an Arabic-Indic three
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Decoded as UTF-8 for the sake of the last row, whose two bytes are one digit of another
        // script and must not pass as a number.
        const auto text = juce::String::fromUTF8 (c.text);
        // Both sides are optionals, so one comparison checks the value and also whether there is
        // one.
        EXPECT_EQ (PlainNumber::read (text), c.plain);
        EXPECT_EQ (PlainNumber::read (text, allowed), c.withExponent);
    }
}

TEST (PlainNumber, ReadsExactlyWhatTheFrameworkReadsForEveryPlainNumber)
{
    // Saved states and hosts' texts have always been read by the framework's
    // reader: every number it reads keeps its value to the last bit.
    for (const auto* text : { "0", "374.9999389648438", "0.1", "1234567890123456789012345", "0.000000000000000000000000000012345",
                              "3.14159265358979323846264338327950288", "-20000.0000001", "1e-7", "6.02214076e23", "9.999999999999999e307",
                              "2.2250738585072014e-308", "4.9e-324", "000000000000000000000000001.5", "1.0000000000000000000000000000000001" })
    {
        SCOPED_TRACE (text);
        const auto reading = PlainNumber::readStart (text, allowed);
        ASSERT_TRUE (reading.has_value());
        // Compared with plain equality, since EXPECT_DOUBLE_EQ would let a difference in the last
        // bits pass. The texts reach down to 4.9e-324, the smallest double above zero.
        EXPECT_EQ (reading->value, juce::String (text).getDoubleValue());
    }
}

TEST (PlainNumber, FindsTheNumberThatLeadsAText)
{
    struct Case
    {
        const char* text;
        // Positions in the text, with end just past the number: "  1.50 s" starts at 2, after the
        // spaces, and its four characters end at 6.
        int start, end;
        bool hasPoint, hasExponent;
        double value;
    };

    const Case cases[] = {
        { "375 ms", 0, 3, false, false, 375.0 },
        { "  1.50 s", 2, 6, true, false, 1.5 },
        { "-6.0 dB", 0, 4, true, false, -6.0 },
        { "4.5k", 0, 3, true, false, 4.5 },
        { "2e3Hz", 0, 3, false, true, 2000.0 },
        { "2e+x", 0, 1, false, false, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto reading = PlainNumber::readStart (juce::String::fromUTF8 (c.text), allowed);
        ASSERT_TRUE (reading.has_value());
        EXPECT_EQ (reading->start, c.start);
        EXPECT_EQ (reading->end, c.end);
        EXPECT_EQ (reading->hasPoint, c.hasPoint);
        // An exponent counts only with digits behind it: in "2e+x" the number ends after the 2,
        // and the rest is ordinary text.
        EXPECT_EQ (reading->hasExponent, c.hasExponent);
        EXPECT_EQ (reading->value, c.value);
    }

    // Without exponents, "2e3" is 2 followed by text.
    EXPECT_EQ (PlainNumber::readStart ("2e3")->end, 1);
    // Only white space may stand before the number. Words are not skipped in search of one.
    EXPECT_FALSE (PlainNumber::readStart ("ms 375").has_value());
}

TEST (PlainNumber, ANumberLongerThanTheLimitIsNone)
{
    // A number of exactly the limit is read, and one character more is refused, not cut short,
    // since a cut number would have another value.
    const auto longest = juce::String::repeatedString ("1", PlainNumber::maxCharacters);
    EXPECT_TRUE (PlainNumber::readStart (longest).has_value());
    EXPECT_FALSE (PlainNumber::readStart (longest + "1").has_value());
    // Zeros in an exponent count towards the limit too, though this number would only be worth 10.
    EXPECT_FALSE (PlainNumber::readStart ("1e" + juce::String::repeatedString ("0", PlainNumber::maxCharacters) + "1", allowed).has_value());

    // Leading white space does not count, and a million characters of text is read quickly.
    EXPECT_TRUE (PlainNumber::readStart (juce::String::repeatedString (" ", 100000) + "7").has_value());
    EXPECT_FALSE (PlainNumber::read (juce::String::repeatedString ("9", 1000000)).has_value());
}

TEST (PlainNumber, TheLocaleHasNoSay)
{
    // A host may run with a locale whose decimal mark is a comma.
    const auto* old = std::setlocale (LC_NUMERIC, nullptr);
    // Copied, because a later setlocale may overwrite the text behind the pointer.
    const std::string saved = old != nullptr ? old : "C";

    for (const auto* locale : { "de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8" })
    {
        // A null result means the locale is not installed, and it is passed over, so the test also
        // runs where only some of them exist.
        if (std::setlocale (LC_NUMERIC, locale) == nullptr)
            continue;

        EXPECT_EQ (PlainNumber::read ("1.5"), 1.5) << locale;
        EXPECT_EQ (PlainNumber::read ("1,5"), std::nullopt) << locale;
    }

    // The locale belongs to the whole process, so without this the tests that follow would run
    // under the last one set.
    std::setlocale (LC_NUMERIC, saved.c_str());
}

TEST (PlainNumber, LeadingIntegersAreReadAsAtolReadsThemButSaturate)
{
    const struct
    {
        const char* text;
        // Reading stops at the first character that is no digit, so " 1.5" gives 1, and a text
        // without leading digits gives 0, just as "0" would.
        juce::int64 value;
    } cases[] = {
        { "2", 2 },
        { " 1.5", 1 },
        { "-3x", -3 },
        { "+7", 7 },
        { "abc", 0 },
        { "", 0 },
        { "1800000000000", 1800000000000LL },
        { "9223372036854775807", std::numeric_limits<juce::int64>::max() },
        { "9223372036854775808", std::numeric_limits<juce::int64>::max() },
        { "-9223372036854775808", std::numeric_limits<juce::int64>::min() },
        { "-99999999999999999999999", std::numeric_limits<juce::int64>::min() },
        { "123456789012345678901234567890", std::numeric_limits<juce::int64>::max() },
    };

    // 9223372036854775808 is one more than the largest value and stays at the largest, while
    // -9223372036854775808 is exactly the smallest and fits.
    for (const auto& c : cases)
        EXPECT_EQ (PlainNumber::readLeadingInteger (c.text), c.value) << c.text;
}
