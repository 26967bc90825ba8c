/*
 * Checks HelpLayout::wrap against a table of exact results, then against two rules over a grid of
 * indents and widths. Both tests call it through wrapInTime, so a layout that loops for ever fails
 * its own case. The grid compares the words before and after with wordsOf, which ignores spacing,
 * and then measures each line.
 */
#include "HelpLayout.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kasmo::cli;

namespace
{
/** wrap, given a second at most: a layout that never ends fails the test. */
std::string wrapInTime (const std::string& text, int width)
{
    // The lambda holds a share of the result and copies of the arguments, so it refers to nothing
    // on this function's stack should it outlast the limit.
    auto result = std::make_shared<std::string>();
    const auto finished = testsupport::finishesWithin (std::chrono::seconds (1), [result, text, width] { *result = HelpLayout::wrap (text, width); });
    EXPECT_TRUE (finished) << "wrap (\"" << text << "\", " << width << ") did not end";
    return finished ? *result : std::string();
}

// Splits at any run of white space, so indents and moved line breaks make no difference to the
// comparison.
std::vector<std::string> wordsOf (const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream (text);

    for (std::string word; stream >> word;)
        words.push_back (word);

    return words;
}
} // namespace

TEST (HelpLayout, BreaksBetweenWordsUnderWhereTheTextStarted)
{
    const struct
    {
        // In the --bpm case the text starts at column 14. "The host's tempo" ends at 30 and " for"
        // would reach 34, past the width of 32, so the rest goes on below, again at column 14.
        const char* text;
        int width;
        const char* wrapped;
    } cases[] = {
        { "short enough", 80, "short enough" },
        { "one two three", 8, "one two\nthree" },
        { "  --bpm BPM   The host's tempo for synced delays", 32, "  --bpm BPM   The host's tempo\n              for synced delays" },
        { "    an indented paragraph goes on", 16, "    an indented\n    paragraph\n    goes on" },
        { "a-word-longer-than-the-width stays whole", 10, "a-word-longer-than-the-width\nstays\nwhole" },
        { "two lines\nof text\n", 5, "two\nlines\nof\ntext\n" },
        { "ab cd   ", 2, "ab\ncd" },
        // An indent as wide as the width or wider: each word on a line of its own.
        { "  ab cd", 1, "  ab\n  cd" },
        { "      ab cd ef", 3, "      ab\n      cd\n      ef" },
        { "  x  y z", 2, "  x\n  y\n  z" },
        // No width is taken as the narrowest.
        { "ab cd", 0, "ab\ncd" },
        { "ab cd", -5, "ab\ncd" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.text) + " in " + std::to_string (c.width));
        EXPECT_EQ (wrapInTime (c.text, c.width), c.wrapped);
    }
}

TEST (HelpLayout, EndsForEveryWidthAndIndentAndKeepsEveryWordInOrder)
{
    for (int indent = 0; indent <= 12; ++indent)
        for (int width = 0; width <= 14; ++width)
        {
            const auto text = std::string (static_cast<size_t> (indent), ' ') + "ab cd  efg h --opt  its words\n  x";
            SCOPED_TRACE ("indent " + std::to_string (indent) + ", width " + std::to_string (width));
            const auto wrapped = wrapInTime (text, width);

            EXPECT_EQ (wordsOf (wrapped), wordsOf (text));

            // A line runs past the width only where it could not be broken sooner.
            std::istringstream lines (wrapped);

            for (std::string line; std::getline (lines, line);)
            {
                if (line.size() > static_cast<size_t> (std::max (1, width)))
                {
                    // A space after the indent would have been a place to break. With indent 6 and
                    // width 3, "      ab" is 8 long and still right.
                    EXPECT_EQ (line.find (' ', line.find_first_not_of (' ')), std::string::npos) << line;
                }
            }
        }
}
