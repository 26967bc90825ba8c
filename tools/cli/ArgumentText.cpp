/*
 * Turns raw argument bytes into strings through zavrin::textFromBytes, then builds files and
 * absolute paths from that text, so paths get the same decoding as other arguments.
 */
#include "ArgumentText.h"

#include "zavrin/TextFromBytes.h"

namespace kasmo::cli
{

std::vector<std::string> ArgumentText::decodeAll (int argc, const char* const* argv)
{
    std::vector<std::string> arguments;

    for (int i = 0; i < argc; ++i)
        arguments.push_back (zavrin::textFromBytes (argv[i]).toStdString());

    return arguments;
}

juce::String ArgumentText::of (const std::string& argument)
{
    return zavrin::textFromBytes (argument.data(), argument.size());
}

juce::File ArgumentText::fileOf (const std::string& argument)
{
    // getChildFile() takes an absolute path as it stands; the working folder counts only for
    // relative ones.
    return juce::File::getCurrentWorkingDirectory().getChildFile (of (argument));
}

juce::String ArgumentText::pathOf (const std::string& argument)
{
    return argument == "-" ? juce::String ("-") : fileOf (argument).getFullPathName();
}

} // namespace kasmo::cli
