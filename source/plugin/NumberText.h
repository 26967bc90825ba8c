#pragma once

#include <juce_core/juce_core.h>

namespace kasmo
{

/** The number at the start of a text that anyone may have written (a host's
    text entry, a saved state), read as juce::String::getDoubleValue reads it:
    white space, a sign, digits, a point and an exponent; 0 when there is no
    number, and "nan" and "inf" as themselves.

    The framework's reader gathers an exponent's digits in an int, which
    overflows at ten digits (1e4294967297 read as 1e1). Here an exponent of
    more significant digits than any double needs reads as 99999, that is as
    the infinity or zero it stands for.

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
