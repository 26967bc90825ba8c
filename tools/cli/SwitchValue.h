#pragma once

#include <juce_core/juce_core.h>

namespace kasmo::cli
{

/**
    A switch's value as the command line reads it: on or off, also yes, no,
    true, false, 1 and 0, in any letter case. Anything else is refused: the
    framework would read it as a number, and so as off.
*/
struct SwitchValue
{
    /** 1 for on, 0 for off. Throws CommandError (usage) with the reason
        for any other text. */
    static float read (const juce::String& value);
};

} // namespace kasmo::cli
