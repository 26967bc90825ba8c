// The fourteen host-visible parameters: IDs, ranges, skews, defaults and the
// texts that hosts and the editor's read-outs show for them. The IDs and their
// order are the plug-in's external names and never change.

#include "KasmoEchoProcessor.h"
#include "ParameterTexts.h"

#include <cmath>
#include <optional>

namespace
{
using Float = juce::AudioParameterFloat;
using FloatAttributes = juce::AudioParameterFloatAttributes;

constexpr int parameterVersion = 1;

juce::ParameterID id (const char* name) { return { name, parameterVersion }; }

/** A continuous float parameter. Its range's snapping also catches a value
    that is not a number: every value a host's automation or a saved state
    hands the parameter passes that snapping on its way in, so a NaN reads as
    the default and an infinity as the nearer end, and neither the engine nor
    the editor ever sees a non-finite value. A centre, when given, is the
    value at the middle position. */
std::unique_ptr<Float> floatParameter (const char* name, const char* displayName, float start, float end, float defaultValue,
                                       const FloatAttributes& attributes, std::optional<float> centre = {})
{
    const auto snap = [defaultValue] (float rangeStart, float rangeEnd, float v) {
        if (std::isnan (v))
            return defaultValue;

        return v <= rangeStart ? rangeStart : (v >= rangeEnd ? rangeEnd : v);
    };

    juce::NormalisableRange<float> range (start, end, {}, {}, snap);
    if (centre.has_value())
        range.setSkewForCentre (*centre);

    return std::make_unique<Float> (id (name), displayName, range, defaultValue, attributes);
}

} // namespace

const std::array<KasmoEchoProcessor::Division, 14>& KasmoEchoProcessor::divisions()
{
    static constexpr std::array<Division, 14> table { {
        { "1/32", 0.125f },
        { "1/16T", 1.0f / 6.0f },
        { "1/16", 0.25f },
        { "1/16D", 0.375f },
        { "1/8T", 1.0f / 3.0f },
        { "1/8", 0.5f },
        { "1/8D", 0.75f },
        { "1/4T", 2.0f / 3.0f },
        { "1/4", 1.0f },
        { "1/4D", 1.5f },
        { "1/2T", 4.0f / 3.0f },
        { "1/2", 2.0f },
        { "1/2D", 3.0f },
        { "1/1", 4.0f },
    } };
    return table;
}

const juce::StringArray& KasmoEchoProcessor::divisionNames()
{
    static const juce::StringArray names = [] {
        juce::StringArray all;
        for (const auto& division : divisions())
            all.add (division.name);
        return all;
    }();
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout KasmoEchoProcessor::createLayout()
{
    const auto texts = ParameterTexts::attributesFor;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (floatParameter ("time", "Time", 10.0f, 2000.0f, 375.0f, texts ("time"), 400.0f),
                std::make_unique<juce::AudioParameterBool> (id ("sync"), "Sync", false),
                std::make_unique<juce::AudioParameterChoice> (id ("division"), "Division", divisionNames(), 6),
                floatParameter ("feedback", "Feedback", 0.0f, 1.1f, 0.4f, texts ("feedback")),
                floatParameter ("mix", "Mix", 0.0f, 1.0f, 0.3f, texts ("mix")),
                floatParameter ("warmth", "Warmth", 0.0f, 1.0f, 0.3f, texts ("warmth")),
                std::make_unique<juce::AudioParameterChoice> (id ("character"), "Character",
                                                              juce::StringArray (kasmo::Warmth::characterNames.data(), kasmo::Warmth::characterCount),
                                                              kasmo::Warmth::tube),
                floatParameter ("tone", "Tone", 800.0f, 18000.0f, 6500.0f, texts ("tone"), 4500.0f),
                floatParameter ("lowcut", "Low Cut", 20.0f, 1000.0f, 100.0f, texts ("lowcut"), 150.0f),
                floatParameter ("wobble", "Wobble", 0.0f, 1.0f, 0.15f, texts ("wobble")),
                std::make_unique<juce::AudioParameterBool> (id ("pingpong"), "Ping-Pong", false),
                floatParameter ("output", "Output", -24.0f, 12.0f, 0.0f, texts ("output")),
                floatParameter ("drive", "Dry Drive", 0.0f, 1.0f, 0.0f, texts ("drive")),
                // The older design's switch stays visible to hosts so that its saved
                // value still converts, but no automation may flip it: switched off,
                // the next load would reset Dry Drive to Off.
                std::make_unique<juce::AudioParameterBool> (id ("warmdry"), "Dry Drive On (old)", true,
                                                            juce::AudioParameterBoolAttributes().withAutomatable (false)));

    return layout;
}
