/*
 * Finds the one name closest to a typed word by edit distance and can phrase it as the end of an
 * error message. An empty string means "no answer" all the way from find to suggestion.
 */
#include "NearestName.h"

#include "zavrin/TextFromBytes.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace kasmo::cli
{
namespace
{
/** How many single-letter edits turn one word into the other. */
size_t editDistance (const std::string& a, const std::string& b)
{
    // One row stands in for the whole table: before pass i, row[j] is the distance from the first
    // i - 1 letters of a to the first j of b.
    std::vector<size_t> row (b.size() + 1);

    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;

    for (size_t i = 1; i <= a.size(); ++i)
    {
        auto diagonal = row[0];
        row[0] = i;

        for (size_t j = 1; j <= b.size(); ++j)
        {
            const auto above = row[j];
            row[j] = std::min ({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }

    return row[b.size()];
}
} // namespace

std::string NearestName::find (const std::string& word, const std::vector<std::string>& names)
{
    const auto lower = [] (const std::string& text) { return zavrin::textFromBytes (text.data(), text.size()).toLowerCase().toStdString(); };
    std::string nearest;
    // One past the largest distance accepted: 2 passes the test below, 3 does not.
    size_t nearestDistance = 3;
    auto asNear = 0;

    for (const auto& name : names)
    {
        const auto distance = editDistance (lower (word), lower (name));

        if (distance < nearestDistance)
        {
            nearest = name;
            nearestDistance = distance;
            asNear = 1;
        }
        else if (distance == nearestDistance && ! nearest.empty())
        {
            // A name listed twice ties with itself, so if it is the nearest, nothing is suggested.
            ++asNear;
        }
    }

    // Two names as near as each other: either would be a guess.
    return asNear == 1 ? nearest : std::string();
}

std::string NearestName::suggestion (const std::string& word, const std::vector<std::string>& names)
{
    const auto nearest = find (word, names);
    return nearest.empty() ? std::string() : "; did you mean \"" + nearest + "\"?";
}

} // namespace kasmo::cli
