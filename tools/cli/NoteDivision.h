#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kasmo::cli
{

/**
    The note value of a synced delay as musicians write it, read as the
    processor's division it stands for.

    Besides the division's own name in any letter case ("1/8D", "1/16t"): a
    dotted note written with a dot or the word ("1/8.", "1/8 dotted",
    "dotted 1/8"), a triplet with the word ("1/8 triplet"), and any fraction
    of a whole note that one of the divisions lasts ("3/16" is the dotted
    eighth, "1/12" the eighth triplet, "2/8" the quarter).
*/
struct NoteDivision
{
    /** The index of the division a text stands for among
        KasmoEchoProcessor::divisions(); none when it stands for none. */
    static std::optional<int> find (const juce::String& text);
};

} // namespace kasmo::cli
