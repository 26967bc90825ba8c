#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace zavrin
{

/**
    XML from outside (a saved state, a settings file), looked at before the
    framework's reader is given it.

    The framework's reader trusts its input: it recurses once per level of
    nesting; it never returns from an element whose content holds a
    processing instruction followed by text ("<a><?p?>y</a>": it skips the
    instruction, steps back before it to read the text, and skips it again,
    for ever); it expands entities that a document type declares in itself,
    recursively. So the text is refused before parsing when it is not
    well-formed UTF-8, when it opens elements nested deeper than a limit, or
    when it holds a processing instruction ("<?") anywhere after the root
    element's start or a declaration other than a comment or CDATA ("<!",
    such as a DOCTYPE) anywhere at all. Neither a state nor a settings file
    written by the framework holds either.

    Where malformed attributes leave the parser and the scan disagreeing on
    what is content, only "anywhere" is safe. The scan is quick, not a
    parser: comments, CDATA sections and quoted attribute values are skipped
    as the framework's parser skips them, and a closing tag of any name
    closes the innermost element, as it does there.

    Any thread; allocates only to parse.
*/
class GuardedXml
{
public:
    /** True when the framework's reader may be given this text. */
    static bool admits (const char* text, size_t length, int depthLimit) noexcept;

    /** The document in the bytes (a UTF-8 byte-order mark skipped), or
        nullptr when they are refused or are no XML. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size, int depthLimit);
};

} // namespace zavrin
