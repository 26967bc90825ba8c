// The layout of the command line's help for the reader's terminal: every
// text, at every width, broken between words.
//
// An input is one byte of width (0 to 255), then the text. The layout ends
// (libFuzzer's -timeout catches one that does not), keeps every word in its
// order, and leaves a line longer than the width only where it held no
// place to break sooner.

#include "HelpLayout.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using fuzzsupport::check;

namespace
{
std::vector<std::string> wordsOf (const std::string& text)
{
    std::vector<std::string> words;
    std::string word;

    // Only spaces and line breaks part words: the layout breaks at nothing else.
    for (const auto c : text)
    {
        if (c == ' ' || c == '\n')
        {
            if (! word.empty())
                words.push_back (word);

            word.clear();
        }
        else
        {
            word += c;
        }
    }

    if (! word.empty())
        words.push_back (word);

    return words;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto width = static_cast<int> (data[0]);
    const std::string text (reinterpret_cast<const char*> (data + 1), size - 1);
    const auto wrapped = kasmo::cli::HelpLayout::wrap (text, width);

    check (wordsOf (wrapped) == wordsOf (text), "the words changed, or their order");

    std::istringstream lines (wrapped);

    for (std::string line; std::getline (lines, line);)
    {
        if (line.size() <= static_cast<size_t> (std::max (1, width)))
            continue;

        const auto start = line.find_first_not_of (' ');
        check (start == std::string::npos || line.find (' ', start) == std::string::npos,
               "a line of " + juce::String (static_cast<int> (line.size())) + " characters in " + juce::String (width) + " could have been broken");
    }

    return 0;
}
