#include "zavrin/TextFromBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
/** The bytes in an allocation of exactly their size, so that a read past
    them is a read past the allocation (which AddressSanitizer reports). */
juce::String decodeExactly (const std::string& bytes)
{
    const std::vector<char> exact (bytes.begin(), bytes.end());
    return zavrin::textFromBytes (exact.data(), exact.size());
}
} // namespace

TEST (TextFromBytes, DecodesAsTheFrameworkDecodesAStreamWhereItIsRight)
{
    const struct
    {
        const char* what;
        std::string bytes;
        juce::String text;
    } cases[] = {
        { "UTF-8", "4.5 kHz", "4.5 kHz" },
        { "UTF-8 with a byte-order mark", "\xef\xbb\xbfon", "on" },
        { "nothing but a byte-order mark", "\xef\xbb\xbf", "" },
        { "two byte-order marks: the second is text", "\xef\xbb\xbf\xef\xbb\xbf", juce::String::charToString (0xfeff) },
        { "a character of two bytes", "gr\xc3\xbcn", juce::String::fromUTF8 ("gr\xc3\xbcn") },
        { "no UTF-8: Windows-1252", "\xe9t\xe9", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9") },
        { "UTF-16, little-endian", std::string ("\xff\xfeo\0k\0", 6), "ok" },
        { "UTF-16, big-endian, an odd byte left over", std::string ("\xfe\xff\0o\0k\0", 7), "ok" },
        { "one byte", "x", "x" },
        { "nothing", "", "" },
        { "a lone byte of no UTF-8", "\x80", juce::String::charToString (0x20ac) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (decodeExactly (c.bytes), c.text) << c.what;

    EXPECT_EQ (zavrin::textFromBytes (nullptr, 4), juce::String());
}

TEST (TextFromBytes, NoTextEverHoldsWhatIsNotACharacter)
{
    // What the framework would have let through, and its string code then
    // counts two ways: each sequence that is no character becomes U+FFFD, as
    // in WHATWG's decoder; a NUL ends the text.
    const juce::String r = juce::String::charToString (0xfffd);

    const struct
    {
        const char* what;
        std::string bytes;
        juce::String text;
    } cases[] = {
        { "an overlong NUL", "a\xc0\x80\x62", "a" + r + r + "b" },
        { "an overlong slash", "\xe0\x80\xaf", r + r + r },
        { "a surrogate", "x\xed\xa0\x80", "x" + r + r + r },
        { "past U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r },
        { "a lead byte of no character", "\xf5\x80\x80\x80", r + r + r + r },
        { "a lead byte of no sequence: no UTF-8, Windows-1252", "\xf8\x88\x80", juce::String::fromUTF8 ("\xc3\xb8\xcb\x86\xe2\x82\xac") },
        { "the largest character", "\xf4\x8f\xbf\xbf", juce::String::charToString (0x10ffff) },
        { "a replacement character of its own", "\xef\xbf\xbd", r },
        { "after a byte-order mark, a sequence cut short", "\xef\xbb\xbf\x61\xe2\x82", "a" + r },
        { "a NUL ends the text", std::string ("ab\0cd", 5), "ab" },
        { "UTF-16: a pair of surrogates is one character", std::string ("\xff\xfe\x3d\xd8\x00\xde", 6), juce::String::charToString (0x1f600) },
        { "UTF-16: a lone surrogate", std::string ("\xfe\xff\xdc\x00\x00k", 6), r + "k" },
        { "UTF-16: a NUL ends the text", std::string ("\xff\xfe\x61\0\0\0\x62\0", 8), "a" },
    };

    for (const auto& c : cases)
    {
        const auto text = decodeExactly (c.bytes);
        EXPECT_EQ (text, c.text) << c.what;
        EXPECT_TRUE (zavrin::isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8())) << c.what;
    }
}

TEST (TextFromBytes, WellFormedUtf8IsTold)
{
    for (const auto* good : { "", "plain", "gr\xc3\xbcn", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbf\xbd" })
        EXPECT_TRUE (zavrin::isWellFormedUtf8 (good, std::strlen (good))) << good;

    for (const auto* bad : { "\xc0\x80", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80",
                             "\x80", "\xc3", "a\xe2\x82", "\xff" })
        EXPECT_FALSE (zavrin::isWellFormedUtf8 (bad, std::strlen (bad))) << bad;

    EXPECT_FALSE (zavrin::isWellFormedUtf8 ("a\0b", 3));
    EXPECT_TRUE (zavrin::isWellFormedUtf8 (nullptr, 0));
    EXPECT_FALSE (zavrin::isWellFormedUtf8 (nullptr, 1));
}

TEST (TextFromBytes, TheFuzzersFindingsReadAsValidText)
{
    // Four bytes of a float, then a text: an overlong NUL that a host's text
    // or a command line's argument carried into the framework's string code.
    juce::MemoryBlock overlong;
    ASSERT_TRUE (juce::File (KASMO_SOURCE_DIR).getChildFile ("fuzz/seeds/text/overlong-nul").loadFileAsData (overlong));
    const auto text = zavrin::textFromBytes (static_cast<const char*> (overlong.getData()) + 4, overlong.getSize() - 4);
    EXPECT_TRUE (zavrin::isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    EXPECT_TRUE (text.contains (juce::String::charToString (0xfffd)));
}

TEST (TextFromBytes, TheFuzzersFindingReadsAsNoText)
{
    // A parameter text fuzzer's input: four bytes of a float, then a text that
    // is only a UTF-8 byte-order mark. The framework's decoder read the byte
    // after it.
    juce::MemoryBlock finding;
    ASSERT_TRUE (juce::File (KASMO_SOURCE_DIR).getChildFile ("fuzz/seeds/text/only-a-utf8-bom").loadFileAsData (finding));
    ASSERT_EQ (finding.getSize(), 7u);

    const auto* bytes = static_cast<const char*> (finding.getData());
    EXPECT_EQ (decodeExactly (std::string (bytes + 4, 3)), juce::String());
}
