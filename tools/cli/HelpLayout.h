#pragma once

#include <string>

namespace kasmo::cli
{

/**
    Lays out the command line's help and listings for the reader's terminal:
    80 columns, or the terminal's width when standard output is one, or
    what COLUMNS says.
*/
class HelpLayout
{
public:
    /** The narrowest and widest layouts: narrower helps no one, and wider
        lines are hard to read. */
    static constexpr int narrowest = 40;
    static constexpr int widest = 120;

    /** The width to lay text out in: COLUMNS when it holds a width, the
        terminal's when standard output is one, 80 otherwise; always between
        narrowest and widest. */
    static int width();

    /** Breaks every line longer than the width between words. A broken line
        goes on under where its text started: under an option's description
        (the text after a gap of two or more spaces), or under the line's own
        indent. */
    static std::string wrap (const std::string& text, int width);
};

} // namespace kasmo::cli
