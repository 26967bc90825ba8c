#include "zavrin/TextFromBytes.h"

#include <gtest/gtest.h>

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

TEST (TextFromBytes, DecodesAsTheFrameworkDecodesAStream)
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
    };

    for (const auto& c : cases)
        EXPECT_EQ (decodeExactly (c.bytes), c.text) << c.what;

    EXPECT_EQ (zavrin::textFromBytes (nullptr, 4), juce::String());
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
