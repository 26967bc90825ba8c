/*
 * Exercises the gate before the framework's XML reader: first the verdict on a table of texts,
 * then that refused input comes back from parse as null within a time limit, and last that
 * admitted text is really parsed. Both entry points take a pointer, a length and a limit on
 * nesting.
 */
#include "support/TimeLimit.h"
#include "zavrin/GuardedXml.h"

#include <gtest/gtest.h>

#include <string>

using zavrin::GuardedXml;

namespace
{
// Passes the length along, so a text with a NUL inside is judged whole and not only up to the NUL.
bool admits (const std::string& text, int depth = 8) { return GuardedXml::admits (text.data(), text.size(), depth); }
} // namespace

TEST (GuardedXml, AdmitsWhatTheFrameworkWritesAndRefusesWhatItsReaderCannotTake)
{
    const struct
    {
        const char* what;
        // A string and not a pointer, for the row with a NUL: its 8 bytes are three, the NUL, and
        // four more.
        std::string text;
        bool admitted;
    } cases[] = {
        { "a settings file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom\" val=\"1.5\"/>\n</PROPERTIES>\n", true },
        { "comments, CDATA and markup in a value", "<a b=\"&lt;x&gt;\"><!-- <b> --><![CDATA[<c>]]>text</a>", true },
        // Where the scan and the reader could disagree on what is content, "<?" anywhere is refused.
        { "a \"<?\" inside a value", "<a b=\"<?x?>\"/>", false },
        { "a \"<?\" inside a comment", "<a><!-- <?p?> --></a>", false },
        { "nested to the limit", "<a><b><c></c></b></a>", true },
        { "a processing instruction, then text", "<a><?p?>y</a>", false },
        { "a processing instruction in an open element", "<D>abc<?x?>w", false },
        { "a processing instruction after the root", "<a/><?p?>", false },
        { "a document type with an entity", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a b=\"&e;\"/>", false },
        { "a declaration inside", "<a><!ELEMENT b ANY></a>", false },
        { "nested deeper than the limit", "<a><b><c><d>", false },
        { "an overlong NUL", "<a b=\"\xc0\x80\"/>", false },
        { "a surrogate", "<a>\xed\xa0\x80</a>", false },
        { "a NUL", std::string ("<a>\0</a>", 8), false },
    };

    // With a limit of 3, the elements a, b and c pass, and a d inside them is one too many.
    for (const auto& c : cases)
        EXPECT_EQ (admits (c.text, 3), c.admitted) << c.what;
}

TEST (GuardedXml, TheReadersFindingsAreRefusedInNoTime)
{
    // Each of these kept the framework's reader busy for ever.
    juce::MemoryBlock bytes;
    // Asserted, because a seed that could not be loaded would leave bytes empty, and empty input
    // gives null too.
    ASSERT_TRUE (juce::File (KASMO_SOURCE_DIR).getChildFile ("fuzz/seeds/window-settings/window-settings-pi-then-text.settings").loadFileAsData (bytes));

    // The block is captured by copy, so a parse that outlasts the limit does not read a local that
    // is gone.
    EXPECT_TRUE (testsupport::finishesWithin (std::chrono::seconds (10), [bytes] {
        EXPECT_EQ (GuardedXml::parse (bytes.getData(), bytes.getSize(), 8), nullptr);
    }));

    for (const auto* text : { "<a><?p?>y</a>", "<D>abc<?x?>w" })
        EXPECT_TRUE (testsupport::finishesWithin (std::chrono::seconds (10), [text] {
            EXPECT_EQ (GuardedXml::parse (text, std::strlen (text), 8), nullptr) << text;
        }));
}

TEST (GuardedXml, ParsesWhatItAdmits)
{
    // A byte order mark and an XML declaration may lead the text, although "<?" is refused
    // elsewhere. The two bytes c3 bc must arrive as one character.
    const std::string text = "\xef\xbb\xbf<?xml version=\"1.0\"?><a b=\"gr\xc3\xbcn\"><c/></a>";
    const auto document = GuardedXml::parse (text.data(), text.size(), 4);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("b"), juce::String::fromUTF8 ("gr\xc3\xbcn"));
    EXPECT_NE (document->getChildByName ("c"), nullptr);

    // A null pointer with a length, an empty text and a text without any element each give null.
    EXPECT_EQ (GuardedXml::parse (nullptr, 4, 4), nullptr);
    EXPECT_EQ (GuardedXml::parse ("", 0, 4), nullptr);
    EXPECT_EQ (GuardedXml::parse ("not xml", 7, 4), nullptr);
}
