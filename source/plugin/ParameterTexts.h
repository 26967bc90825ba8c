#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/**
    The texts that hosts, the window's read-outs and the command line show for
    the float parameters, and how a typed text reads back as a value.

    Every text a parameter shows reads back to the value it shows, within the
    text's own rounding: "1.50 s" is 1500 ms, "35%" of Dry Drive is 0.35 and
    its "Off" is 0. A bare number keeps each parameter's own unit: milliseconds
    for the time, hertz (or kilohertz with a "k" anywhere) for the filters,
    decibels for the output, percent for the amounts that show a percentage,
    and the 0 to 1 amount itself for Dry Drive.

    The readings give the value in the parameter's natural units before its
    range clamps it, so that a caller can tell a value beyond the range from
    one inside it. May allocate; never call from the audio thread.
*/
struct ParameterTexts
{
    static juce::String timeText (float ms, int maxLength = 0);
    static float timeValue (const juce::String& text);

    /** Feedback, mix, warmth and wobble: the amount as a whole percentage. */
    static juce::String percentText (float amount, int maxLength = 0);
    static float percentValue (const juce::String& text);

    /** Tone and low cut. */
    static juce::String frequencyText (float hz, int maxLength = 0);
    static float frequencyValue (const juce::String& text);

    /** The output gain. */
    static juce::String decibelText (float db, int maxLength = 0);
    static float decibelValue (const juce::String& text);

    /** Dry Drive: "Off" at the bottom, a percentage above. */
    static juce::String driveText (float amount, int maxLength = 0);
    static float driveValue (const juce::String& text);

    /** The label and the two text rules of the float parameter with this ID
        (an empty set for any other ID). */
    static juce::AudioParameterFloatAttributes attributesFor (const juce::String& parameterId);

    /** The reading of a text by the float parameter with this ID, in its
        natural units and not yet clamped; none for any other ID. */
    static std::optional<float> readFloat (const juce::String& parameterId, const juce::String& text);

    /** What follows the number that leads a text, trimmed: its unit. The
        whole text, trimmed, when it holds no leading number. */
    static juce::String unitOf (const juce::String& text);
};
