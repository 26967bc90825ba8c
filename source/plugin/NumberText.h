#pragma once

#include <juce_core/juce_core.h>

namespace kasmo
{

/** The number at the start of a text that anyone may have written (a host's
    text entry, a saved state), read as juce::String::getDoubleValue reads it:
    white space, a sign, digits, a point and an exponent; 0 when there is no
    number, and "nan" and "inf" as themselves. The number itself goes through
    the kit's one reader (zavrin::PlainNumber), so an exponent too long for the
    framework's reader reads as the infinity or zero it stands for, and a
    number longer than the reader's limit as none.

    May allocate; any thread but the audio thread.
*/
double readNumber (const juce::String& text);

/** Where the decimal number that leads a text starts and ends (after white
    space: a sign, digits with at most one point, an exponent), as readNumber
    finds it; an empty range when the text does not start with one.

    May allocate; any thread but the audio thread.
*/
juce::Range<int> numberAt (const juce::String& text);

} // namespace kasmo
