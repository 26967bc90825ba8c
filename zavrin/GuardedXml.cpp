/*
 * Scans XML text once from front to back, counting open elements, and hands it to the framework's
 * parser only when the scan finds nothing to refuse. parse() strips the byte-order mark and checks
 * the size before calling admits(), which builds no tree and allocates nothing.
 */
#include "zavrin/GuardedXml.h"

#include "zavrin/TextFromBytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zavrin
{

bool GuardedXml::admits (const char* text, size_t length, int depthLimit) noexcept
{
    if (text == nullptr || ! isWellFormedUtf8 (text, length))
        return false;

    const auto startsWith = [&] (size_t at, const char* prefix) {
        const auto n = std::strlen (prefix);
        return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
    };

    // Without a terminator this gives the text's length, which ends the main loop.
    const auto skipPast = [&] (size_t from, const char* terminator) {
        const auto n = std::strlen (terminator);
        for (auto at = from; at + n <= length; ++at)
            if (std::memcmp (text + at, terminator, n) == 0)
                return at + n;
        return length;
    };

    auto depth = 0;
    auto rootStarted = false;

    for (size_t at = 0; at < length;)
    {
        if (text[at] != '<')
        {
            ++at;
        }
        else if (startsWith (at, "<!--"))
        {
            // The search starts after the opener, so "<!-->" does not close itself.
            at = skipPast (at + 4, "-->");
        }
        else if (startsWith (at, "<![CDATA["))
        {
            at = skipPast (at + 9, "]]>");
        }
        else if (startsWith (at, "<!"))
        {
            return false;
        }
        else if (startsWith (at, "<?"))
        {
            at = skipPast (at + 2, ">");
        }
        else if (startsWith (at, "</"))
        {
            // Stray closing tags stop at zero; a negative depth would let later elements nest
            // beyond the limit.
            depth = std::max (0, depth - 1);
            at = skipPast (at + 2, ">");
        }
        else
        {
            // With a limit of 2, "<a><b/><c/></a>" passes: the depth goes 1, 2, 1, 2, 1, 0. An
            // empty element counts while its tag is read.
            if (++depth > depthLimit)
                return false;

            // The declaration, and others like it, come before the root element.
            if (! rootStarted)
            {
                // One search covers the whole remainder, comments and attribute values included,
                // so it need not be repeated for later elements.
                rootStarted = true;
                const char instruction[] = "<?";
                if (std::search (text + at, text + length, instruction, instruction + 2) != text + length)
                    return false;
            }

            // The tag's end, past any quoted attribute values; "/>" closes it at once.
            char quote = 0;
            // A ">" inside quotes does not end the tag, and each quote is closed only by its own
            // kind.
            for (++at; at < length; ++at)
            {
                const auto c = text[at];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            if (at < length && text[at - 1] == '/')
                --depth;

            ++at;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> GuardedXml::parse (const void* data, size_t size, int depthLimit)
{
    if (data == nullptr)
        return nullptr;

    const auto* text = static_cast<const char*> (data);

    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }

    // fromUTF8 takes its length as an int, so larger sizes are refused before the cast.
    if (size == 0 || size >= static_cast<size_t> (std::numeric_limits<int>::max()) || ! admits (text, size, depthLimit))
        return nullptr;

    return juce::XmlDocument::parse (juce::String::fromUTF8 (text, static_cast<int> (size)));
}

} // namespace zavrin
