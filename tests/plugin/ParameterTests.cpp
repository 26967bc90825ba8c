#include "KasmoEchoProcessor.h"
#include "ParameterTexts.h"
#include "zavrin/TextFromBytes.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterInfo
{
    const char* id;
    const char* name;
    const char* label;
    float defaultValue; // in natural units
    const char* defaultText;
};

// The host's view of the parameters, in index order.
const ParameterInfo expectedParameters[] = {
    { "time", "Time", "ms", 375.0f, "375 ms" },
    { "sync", "Sync", "", 0.0f, "Off" },
    { "division", "Division", "", 6.0f, "1/8D" },
    { "feedback", "Feedback", "", 0.4f, "40%" },
    { "mix", "Mix", "", 0.3f, "30%" },
    { "warmth", "Warmth", "", 0.3f, "30%" },
    { "character", "Character", "", 0.0f, "Tube" },
    { "tone", "Tone", "", 6500.0f, "6.5 kHz" },
    { "lowcut", "Low Cut", "", 100.0f, "100 Hz" },
    { "wobble", "Wobble", "", 0.15f, "15%" },
    { "pingpong", "Ping-Pong", "", 0.0f, "Off" },
    { "output", "Output", "dB", 0.0f, "0.0 dB" },
    { "drive", "Dry Drive", "%", 0.0f, "Off" },
    { "warmdry", "Dry Drive On (old)", "", 1.0f, "On" },
};

class Parameters : public testing::Test
{
protected:
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    juce::String textFor (const juce::String& id, float value)
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (value), 0);
    }

    float valueFor (const juce::String& id, const juce::String& text)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    KasmoEchoProcessor processor;
};
} // namespace

TEST_F (Parameters, HostSeesFourteenInOrderWithNamesLabelsAndDefaults)
{
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (p->getParameterID(), expected.id);
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (p->getLabel(), expected.label);
        EXPECT_EQ (p->getCurrentValueAsText(), expected.defaultText);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue, 1.0e-4f + expected.defaultValue * 1.0e-6f);
        // The older design's switch is kept for saved states only: automation
        // must not flip it.
        EXPECT_EQ (p->isAutomatable(), juce::String (expected.id) != "warmdry");
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getVersionHint(), 1);

        // The raw value the engine reads holds the natural units.
        auto* raw = processor.apvts.getRawParameterValue (expected.id);
        ASSERT_NE (raw, nullptr);
        EXPECT_NEAR (raw->load(), expected.defaultValue, 1.0e-4f + expected.defaultValue * 1.0e-6f);
    }
}

TEST_F (Parameters, RangesAndDivisionLabels)
{
    struct Range
    {
        const char* id;
        float start, end;
    };

    for (const auto& r : { Range { "time", 10, 2000 }, Range { "feedback", 0, 1.1f }, Range { "mix", 0, 1 },
                           Range { "warmth", 0, 1 }, Range { "tone", 800, 18000 }, Range { "lowcut", 20, 1000 },
                           Range { "wobble", 0, 1 }, Range { "output", -24, 12 }, Range { "drive", 0, 1 } })
    {
        const auto& range = param (r.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, r.start) << r.id;
        EXPECT_FLOAT_EQ (range.end, r.end) << r.id;
        EXPECT_EQ (range.interval, 0.0f) << r.id;
        EXPECT_FALSE (range.symmetricSkew) << r.id;
    }

    const juce::StringArray divisions { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D",
                                        "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1" };
    EXPECT_EQ (KasmoEchoProcessor::divisionNames(), divisions);

    // Each division lasts what its name says: 1/N of a whole note, two
    // thirds of that as a triplet (T), half as long again dotted (D).
    for (const auto& d : KasmoEchoProcessor::divisions())
    {
        const juce::String name (d.name);
        const auto whole = 4.0f / name.fromFirstOccurrenceOf ("/", false, false).getFloatValue();
        const auto factor = name.endsWith ("T") ? 2.0f / 3.0f : name.endsWith ("D") ? 1.5f
                                                                                    : 1.0f;
        EXPECT_FLOAT_EQ (d.beats, whole * factor) << d.name;
    }

    auto* division = dynamic_cast<juce::AudioParameterChoice*> (&param ("division"));
    ASSERT_NE (division, nullptr);
    EXPECT_EQ (division->choices, divisions);

    auto* character = dynamic_cast<juce::AudioParameterChoice*> (&param ("character"));
    ASSERT_NE (character, nullptr);
    EXPECT_EQ (character->choices, juce::StringArray ({ "Tube", "Tape", "Iron", "BBD" }));
}

TEST_F (Parameters, SkewsPutTheDesignedValueAtMidTravel)
{
    struct Centre
    {
        const char* id;
        float centre, skew;
    };

    for (const auto& c : { Centre { "time", 400.0f, 0.42531067f }, Centre { "tone", 4500.0f, 0.45109835f },
                           Centre { "lowcut", 150.0f, 0.34313908f } })
    {
        const auto& range = param (c.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.skew, c.skew) << c.id;
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, c.centre * 1.0e-5f) << c.id;
    }

    for (const auto* linear : { "feedback", "mix", "warmth", "wobble", "output", "drive" })
        EXPECT_EQ (param (linear).getNormalisableRange().skew, 1.0f) << linear;
}

TEST_F (Parameters, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    const Case cases[] = {
        { "time", 10.0f, "10 ms" },
        { "time", 375.0f, "375 ms" },
        { "time", 999.6f, "1000 ms" },
        { "time", 1000.0f, "1.00 s" },
        { "time", 1500.0f, "1.50 s" },
        { "time", 2000.0f, "2.00 s" },
        { "feedback", 1.1f, "110%" },
        { "feedback", 0.0f, "0%" },
        { "mix", 0.5f, "50%" },
        { "wobble", 1.0f, "100%" },
        { "tone", 800.0f, "800 Hz" },
        { "tone", 6500.0f, "6.5 kHz" },
        { "tone", 18000.0f, "18.0 kHz" },
        { "lowcut", 20.0f, "20 Hz" },
        { "lowcut", 1000.0f, "1.0 kHz" },
        { "output", 12.0f, "+12.0 dB" },
        { "output", 0.0f, "0.0 dB" },
        { "output", 0.04f, "+0.0 dB" },
        { "output", 3.5f, "+3.5 dB" },
        { "output", -24.0f, "-24.0 dB" },
        { "drive", 0.0f, "Off" },
        { "drive", 0.004f, "Off" },
        { "drive", 0.01f, "1%" },
        { "drive", 0.35f, "35%" },
        { "drive", 1.0f, "100%" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFor (c.id, c.value), c.text) << c.id << " at " << c.value;

    // The texts are never cut to the length a host asks for.
    auto& time = param ("time");
    EXPECT_EQ (time.getText (time.convertTo0to1 (1500.0f), 2), "1.50 s");
}

TEST_F (Parameters, TextsReadBackAsValues)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };

    const Case cases[] = {
        { "tone", "2 k", 2000.0f },
        { "tone", "18k", 18000.0f },
        { "tone", "4.5 kHz", 4500.0f },
        { "tone", "4.5K", 4500.0f },
        { "tone", "900", 900.0f },
        { "tone", "4500", 4500.0f },
        { "lowcut", "1.2 kHz", 1000.0f }, // clamped to the range
        { "time", "1.50 s", 1500.0f },    // the time's own text from 1 s up
        { "time", "2.00 s", 2000.0f },
        { "time", "0.5s", 500.0f },
        { "time", "1.5 ms", 10.0f }, // milliseconds, clamped
        { "time", "800", 800.0f },   // a bare number is milliseconds
        { "time", "3 s", 2000.0f },
        { "drive", "50", 1.0f }, // a bare number is the amount itself, clamped
        { "drive", "0.25", 0.25f },
        { "drive", "35%", 0.35f }, // the texts Dry Drive shows
        { "drive", "35 %", 0.35f },
        { "drive", "Off", 0.0f },
        { "drive", " off ", 0.0f },
        { "mix", "50", 0.5f },
        { "mix", "40%", 0.4f },
        { "feedback", "110%", 1.1f },
        { "output", "-6.5 dB", -6.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueFor (c.id, c.text), c.value, std::abs (c.value) * 1.0e-5f + 1.0e-5f) << c.id << " from " << c.text;
}

TEST_F (Parameters, EveryTextShownReadsBackToTheValueItShows)
{
    // A host that offers text entry hands back what it showed. For values
    // across every float parameter's range, the text read back must land
    // within the text's own rounding of the value: half a unit of its last
    // digit, in the unit the text names ("1.50 s" is good to 5 ms).
    const auto halfLastDigit = [] (const juce::String& id, const juce::String& text) {
        if (text == "Off")
            return 0.005f;

        const auto number = text.initialSectionContainingOnly ("+-0123456789.");
        const auto decimals = number.containsChar ('.') ? number.length() - number.indexOfChar ('.') - 1 : 0;
        const auto unitValue = *ParameterTexts::readFloat (id, "1" + text.substring (number.length()));
        return 0.5f * std::pow (10.0f, (float) -decimals) * unitValue;
    };

    for (const auto* id : { "time", "feedback", "mix", "warmth", "tone", "lowcut", "wobble", "output", "drive" })
    {
        auto& p = param (id);
        const auto& range = p.getNormalisableRange();

        for (int step = 0; step <= 400; ++step)
        {
            const auto value = range.convertFrom0to1 ((float) step / 400.0f);
            const auto text = p.getText (p.convertTo0to1 (value), 0);
            const auto back = valueFor (id, text);
            EXPECT_NEAR (back, value, halfLastDigit (id, text) * 1.0001f + 1.0e-6f) << id << " at " << value << " shows " << text;
        }
    }
}

TEST_F (Parameters, ExponentsOfAnyLengthReadAsWhatTheyStandFor)
{
    // Text typed into a host may carry an exponent of any length. One of ten
    // digits or more overflowed the framework's reader: 1e4294967297 read as
    // 1e1. However long, an exponent beyond a double's reach means an
    // infinity or zero, which the range then clamps.
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };

    const Case cases[] = {
        { "time", "1e4294967297", 2000.0f },
        { "time", "1e99999999999999999999 ms", 2000.0f },
        { "time", "1e-4294967297", 10.0f },
        { "mix", "5e-4294967296%", 0.0f },
        { "mix", "-1E+4294967297", 0.0f },
        { "tone", "2e4294967297k", 18000.0f },
        { "output", "-1e4294967297 dB", -24.0f },
        { "drive", "1e4294967297", 1.0f },
        // Leading zeros count for nothing, as before.
        { "time", "8e0000000000000000000002", 800.0f },
        { "tone", "2E+000000000000000000000 kHz", 2000.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueFor (c.id, c.text), c.value, std::abs (c.value) * 1.0e-5f + 1.0e-5f) << c.id << " from " << c.text;
}

TEST_F (Parameters, TheOverlongNulFindingReadsAsAnyOtherText)
{
    // Four bytes of a float, then a text holding C0 80, an overlong NUL that
    // the framework's string code counted two ways: reading the unit wrote
    // past a buffer. Decoded at the door, it is only text that reads as 0.
    juce::MemoryBlock finding;
    ASSERT_TRUE (juce::File (KASMO_SOURCE_DIR).getChildFile ("fuzz/seeds/text/overlong-nul").loadFileAsData (finding));
    const auto text = zavrin::textFromBytes (static_cast<const char*> (finding.getData()) + 4, finding.getSize() - 4);

    EXPECT_TRUE (ParameterTexts::unitOf (text).startsWith ("IyeI")) << "after the 5 that leads it";

    for (auto* p : processor.getParameters())
    {
        const auto value = p->getValueForText (text);
        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << p->getName (64);
    }
}
