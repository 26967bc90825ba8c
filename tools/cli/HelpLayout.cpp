#include "HelpLayout.h"

#include "zavrin/TextFromBytes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <sstream>

#include <sys/ioctl.h>
#include <unistd.h>

namespace kasmo::cli
{
namespace
{
constexpr int usualWidth = 80;

/** Where a broken line goes on: after a gap of two or more spaces within the
    line's first half (an option's description), else at its own indent. */
size_t continuationIndent (const std::string& line, size_t width)
{
    const auto indent = line.find_first_not_of (' ');

    if (indent == std::string::npos)
        return 0;

    const auto gap = line.find ("  ", indent);

    if (gap != std::string::npos && gap < width / 2)
    {
        const auto text = line.find_first_not_of (' ', gap);

        if (text != std::string::npos && text < width / 2)
            return text;
    }

    return indent;
}

void wrapLine (const std::string& line, size_t width, std::string& result)
{
    if (line.size() <= width)
    {
        result += line + "\n";
        return;
    }

    const auto indent = continuationIndent (line, width);
    auto rest = line;

    // Each line taken off holds at least one word: the rest always shrinks,
    // whatever the width and the indent.
    while (rest.size() > width)
    {
        const auto text = rest.find_first_not_of (' ');

        if (text == std::string::npos)
            break;

        // The last space within the width after the text's start, else the
        // first after it: a word longer than the width stays whole.
        auto cut = rest.rfind (' ', width);

        if (cut == std::string::npos || cut < text)
            cut = rest.find (' ', std::max (text, width));

        if (cut == std::string::npos)
            break;

        auto end = cut;
        while (rest[end - 1] == ' ')
            --end;

        result += rest.substr (0, end) + "\n";
        const auto next = rest.find_first_not_of (' ', cut);

        if (next == std::string::npos)
        {
            rest.clear();
            break;
        }

        rest = std::string (indent, ' ') + rest.substr (next);
    }

    if (! rest.empty())
        result += rest + "\n";
}
} // namespace

int HelpLayout::width()
{
    // Guarded as any outside value: only a plain number in range counts.
    const auto columns = zavrin::environmentText ("COLUMNS");

    if (columns.isNotEmpty() && columns.length() <= 6 && columns.containsOnly ("0123456789"))
        return juce::jlimit (narrowest, widest, columns.getIntValue());

    winsize size {};

    if (::isatty (STDOUT_FILENO) && ::ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return juce::jlimit (narrowest, widest, static_cast<int> (size.ws_col));

    return usualWidth;
}

std::string HelpLayout::wrap (const std::string& text, int width)
{
    std::string result;
    std::istringstream lines (text);
    std::string line;

    while (std::getline (lines, line))
        wrapLine (line, static_cast<size_t> (juce::jmax (1, width)), result);

    // The text's own last line break, or none.
    if (! text.empty() && text.back() != '\n' && ! result.empty())
        result.pop_back();

    return result;
}

} // namespace kasmo::cli
