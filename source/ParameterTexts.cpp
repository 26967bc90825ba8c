/*
 * Converts parameter values to display texts and back, driven by one table that pairs a parameter
 * ID with its label, formatter and reader. attributesFor hands a row's functions to JUCE, and
 * readFloat runs the same reader directly, so both routes interpret typed text alike. The readers
 * take the number through kasmo::readNumber, and those for time and drive also look at the unit
 * that unitOf finds behind it. None of them limits the result to the parameter's range.
 */
#include "ParameterTexts.h"

#include "NumberText.h"

namespace
{
/** The number at the start of a text, in whatever unit the caller reads it. */
float numberIn (const juce::String& text) { return static_cast<float> (kasmo::readNumber (text)); }

/** Whole units below 1000 ("375 ms", "800 Hz"); from 1000 on, thousands with
    some decimals ("1.50 s", "6.5 kHz"). The unrounded value picks the unit. */
juce::String thousandsText (float value, const char* unit, const char* thousandsUnit, int decimals)
{
    if (value < 1000.0f)
        return juce::String (juce::roundToInt (value)) + unit;

    return juce::String (value / 1000.0f, decimals) + thousandsUnit;
}

// Matches the start of the unit only, so "s" accepts "sec" but not "ms".
bool unitStartsWith (const juce::String& text, const char* unit) { return ParameterTexts::unitOf (text).startsWithIgnoreCase (unit); }

// The text function's int is the maximum length JUCE passes along; the formatters here don't
// shorten to it.
struct Rule
{
    const char* id;
    const char* label;
    juce::String (*text) (float, int);
    float (*value) (const juce::String&);
};

const Rule rules[] = {
    { "time", "ms", ParameterTexts::timeText, ParameterTexts::timeValue },
    { "feedback", "", ParameterTexts::percentText, ParameterTexts::percentValue },
    { "mix", "", ParameterTexts::percentText, ParameterTexts::percentValue },
    { "warmth", "", ParameterTexts::percentText, ParameterTexts::percentValue },
    { "tone", "", ParameterTexts::frequencyText, ParameterTexts::frequencyValue },
    { "lowcut", "", ParameterTexts::frequencyText, ParameterTexts::frequencyValue },
    { "wobble", "", ParameterTexts::percentText, ParameterTexts::percentValue },
    { "output", "dB", ParameterTexts::decibelText, ParameterTexts::decibelValue },
    { "drive", "%", ParameterTexts::driveText, ParameterTexts::driveValue },
};

// Returns a pointer into the static table, so it stays valid, or null for an ID without a row;
// callers must check.
const Rule* ruleFor (const juce::String& id)
{
    for (const auto& rule : rules)
        if (id == rule.id)
            return &rule;

    return nullptr;
}
} // namespace

juce::String ParameterTexts::timeText (float ms, int) { return thousandsText (ms, " ms", " s", 2); }

float ParameterTexts::timeValue (const juce::String& text)
{
    // From one second up the time shows in seconds, and reads back so.
    const auto number = numberIn (text);
    // "1.50 s" gives 1500, while "375 ms" and a bare "375" both give 375.
    return unitStartsWith (text, "s") ? number * 1000.0f : number;
}

juce::String ParameterTexts::percentText (float amount, int)
{
    return juce::String (juce::roundToInt (amount * 100.0f)) + "%";
}

// A bare number counts as a percentage too: "40" and "40%" both give 0.4.
float ParameterTexts::percentValue (const juce::String& text) { return numberIn (text) / 100.0f; }

juce::String ParameterTexts::frequencyText (float hz, int) { return thousandsText (hz, " Hz", " kHz", 1); }

float ParameterTexts::frequencyValue (const juce::String& text)
{
    const auto number = numberIn (text);
    return text.containsIgnoreCase ("k") ? number * 1000.0f : number;
}

juce::String ParameterTexts::decibelText (float db, int)
{
    return (db > 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

float ParameterTexts::decibelValue (const juce::String& text) { return numberIn (text); }

juce::String ParameterTexts::driveText (float amount, int maxLength)
{
    // Anything under half a percent would otherwise round to "0%".
    if (amount < 0.005f)
        return "Off";

    return percentText (amount, maxLength);
}

float ParameterTexts::driveValue (const juce::String& text)
{
    // The two texts Dry Drive shows, "Off" and a percentage, read back as
    // what they show; a bare number is the amount itself.
    if (text.trim().equalsIgnoreCase ("off"))
        return 0.0f;

    // "40%" and "0.4" both give 0.4, because only the percent sign brings in the division by 100.
    return unitStartsWith (text, "%") ? percentValue (text) : numberIn (text);
}

juce::AudioParameterFloatAttributes ParameterTexts::attributesFor (const juce::String& parameterId)
{
    const auto* rule = ruleFor (parameterId);

    // Default attributes leave JUCE's own text conversion in place for IDs without a row.
    if (rule == nullptr)
        return {};

    return juce::AudioParameterFloatAttributes()
        .withLabel (rule->label)
        .withStringFromValueFunction (rule->text)
        .withValueFromStringFunction (rule->value);
}

std::optional<float> ParameterTexts::readFloat (const juce::String& parameterId, const juce::String& text)
{
    if (const auto* rule = ruleFor (parameterId))
        return rule->value (text);

    // An empty result means an unknown ID, not unreadable text, which still yields a number from
    // its rule.
    return {};
}

juce::String ParameterTexts::unitOf (const juce::String& text)
{
    // With no number found the whole trimmed text counts as the unit; otherwise it is what follows
    // the number, "ms" for "375 ms".
    const auto number = kasmo::numberAt (text);
    return text.substring (number.isEmpty() ? 0 : number.getEnd()).trim();
}
