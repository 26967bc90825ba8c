#pragma once

#include <string>
#include <vector>

namespace kasmo::cli
{

/**
    The name a mistyped word most likely meant, for messages that answer a
    typo with a suggestion: commands, presets, parameter IDs, choices.
*/
class NearestName
{
public:
    /** The name fewest single-letter edits away from the word, ignoring
        letter case, if two edits or fewer; empty when none is, or when two
        names are as near as each other. */
    static std::string find (const std::string& word, const std::vector<std::string>& names);

    /** "; did you mean "NAME"?" for a mistyped word, or nothing. */
    static std::string suggestion (const std::string& word, const std::vector<std::string>& names);
};

} // namespace kasmo::cli
