// The fourteen host-visible parameters: IDs, ranges, skews, defaults and the
// texts that hosts and the editor's read-outs show for them. The IDs and their
// order are the plug-in's external names and never change.

#include "KasmoEchoProcessor.h"

namespace
{
using Float = juce::AudioParameterFloat;
using FloatAttributes = juce::AudioParameterFloatAttributes;

// Each ID built by id() carries this version hint. JUCE sorts Audio Unit parameters by it, so
// raising it for existing parameters could change the order those hosts see.
constexpr int parameterVersion = 1;

juce::ParameterID id (const char* name) { return { name, parameterVersion }; }

/** A continuous range whose middle position lands on the given value. */
juce::NormalisableRange<float> rangeCentredOn (float start, float end, float centre)
{
    juce::NormalisableRange<float> range (start, end);
    // The centre must lie strictly between start and end, because the skew comes from a logarithm
    // of its relative position. For 10 to 2000 with centre 400 that position is 390 / 1990 =
    // 0.196, which gives a skew of about 0.425.
    range.setSkewForCentre (centre);
    return range;
}

juce::String timeText (float ms, int)
{
    // The unrounded value picks the unit, so 999.6 still shows as "1000 ms" while 1000 shows as
    // "1.00 s".
    if (ms < 1000.0f)
        return juce::String (juce::roundToInt (ms)) + " ms";

    return juce::String (ms / 1000.0f, 2) + " s";
}

juce::String percentText (float amount, int)
{
    return juce::String (juce::roundToInt (amount * 100.0f)) + "%";
}

// Undoes percentText: "40%" reads as 40 and becomes 0.4. A text without a leading number gives 0.
float percentValue (const juce::String& text) { return text.getFloatValue() / 100.0f; }

juce::String frequencyText (float hz, int)
{
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    return juce::String (hz / 1000.0f, 1) + " kHz";
}

float frequencyValue (const juce::String& text)
{
    const auto number = text.getFloatValue();
    // A "k" anywhere in the text scales the number, so "6.5 kHz" and "6.5k" both give 6500 while
    // "800 Hz" stays 800.
    return text.containsIgnoreCase ("k") ? number * 1000.0f : number;
}

juce::String decibelText (float db, int)
{
    // Only values above zero get a sign added here; negative ones bring their own and zero shows
    // as "0.0 dB".
    return (db > 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

juce::String driveText (float amount, int maxLength)
{
    // Below half a percent the rounded text would be "0%", so 0.004 shows as "Off" and 0.006 as
    // "1%".
    if (amount < 0.005f)
        return "Off";

    return percentText (amount, maxLength);
}
} // namespace

const juce::StringArray& KasmoEchoProcessor::divisionNames()
{
    // Built once on the first call and shared by reference afterwards. The choice parameter stores
    // an index into this list, so inserting or moving a name would change what saved projects
    // select.
    static const juce::StringArray names { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D",
                                           "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1" };
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout KasmoEchoProcessor::createLayout()
{
    // These attribute sets are copied into each parameter that uses them: this one serves
    // feedback, mix, warmth and wobble, the next one tone and low cut.
    const auto percent = FloatAttributes().withStringFromValueFunction (percentText).withValueFromStringFunction (percentValue);
    const auto frequency = FloatAttributes().withStringFromValueFunction (frequencyText).withValueFromStringFunction (frequencyValue);
    const juce::NormalisableRange<float> unit (0.0f, 1.0f);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Hosts receive the parameters in the order they are added here. The defaults are plain
    // values, not slider positions: 375 ms sits slightly below the middle, which is 400.
    // Division's default index 6 is "1/8D", counted from 0, and feedback's top of 1.1 shows as
    // "110%".
    layout.add (std::make_unique<Float> (id ("time"), "Time", rangeCentredOn (10.0f, 2000.0f, 400.0f), 375.0f,
                                         FloatAttributes().withLabel ("ms").withStringFromValueFunction (timeText)),
                std::make_unique<juce::AudioParameterBool> (id ("sync"), "Sync", false),
                std::make_unique<juce::AudioParameterChoice> (id ("division"), "Division", divisionNames(), 6),
                std::make_unique<Float> (id ("feedback"), "Feedback", juce::NormalisableRange<float> (0.0f, 1.1f), 0.4f, percent),
                std::make_unique<Float> (id ("mix"), "Mix", unit, 0.3f, percent),
                std::make_unique<Float> (id ("warmth"), "Warmth", unit, 0.3f, percent),
                std::make_unique<juce::AudioParameterChoice> (id ("character"), "Character",
                                                              juce::StringArray { "Tube", "Tape", "Iron", "BBD" }, 0),
                std::make_unique<Float> (id ("tone"), "Tone", rangeCentredOn (800.0f, 18000.0f, 4500.0f), 6500.0f, frequency),
                std::make_unique<Float> (id ("lowcut"), "Low Cut", rangeCentredOn (20.0f, 1000.0f, 150.0f), 100.0f, frequency),
                std::make_unique<Float> (id ("wobble"), "Wobble", unit, 0.15f, percent),
                std::make_unique<juce::AudioParameterBool> (id ("pingpong"), "Ping-Pong", false),
                std::make_unique<Float> (id ("output"), "Output", juce::NormalisableRange<float> (-24.0f, 12.0f), 0.0f,
                                         FloatAttributes().withLabel ("dB").withStringFromValueFunction (decibelText)),
                std::make_unique<Float> (id ("drive"), "Dry Drive", unit, 0.0f,
                                         FloatAttributes().withLabel ("%").withStringFromValueFunction (driveText)),
                // The older design's switch stays visible to hosts so that its saved
                // value still converts, but no automation may flip it: switched off,
                // the next load would reset Dry Drive to Off.
                std::make_unique<juce::AudioParameterBool> (id ("warmdry"), "Dry Drive On (old)", true,
                                                            juce::AudioParameterBoolAttributes().withAutomatable (false)));

    return layout;
}
