#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace kasmo::cli
{

/**
    The command line's arguments as text: the one door through which their
    bytes become strings, decoded as zavrin::textFromBytes decodes (an
    overlong form, a surrogate or a code point past U+10FFFF replaced), so
    that neither the parser nor the framework's string code ever meets
    malformed UTF-8. Any thread.
*/
struct ArgumentText
{
    /** Every argument as well-formed UTF-8, before the parser sees any. */
    static std::vector<std::string> decodeAll (int argc, const char* const* argv);

    /** An argument as the framework's text. */
    static juce::String of (const std::string& argument);

    /** The file an argument names, relative to the working folder. */
    static juce::File fileOf (const std::string& argument);

    /** The path an argument names, made absolute; "-" (standard input or
        output) stays "-". */
    static juce::String pathOf (const std::string& argument);
};

} // namespace kasmo::cli
