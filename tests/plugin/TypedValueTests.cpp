#include "KasmoEchoProcessor.h"
#include "TypedValue.h"

#include <gtest/gtest.h>

namespace
{
struct Typed
{
    const char* id;
    const char* text;
    float value; // in natural units
};

// What the window's field makes of a text: the host's rule for each kind.
const Typed readable[] = {
    { "time", "1.5 s", 1500.0f },
    { "time", "1.50 s", 1500.0f },
    { "time", "375 ms", 375.0f },
    { "time", " 420 ", 420.0f },
    { "time", "5", 10.0f },       // below the range: its start
    { "time", "9 s", 2000.0f },   // beyond it: its end
    { "division", "1/4T", 7.0f }, // a choice by its name, in any case
    { "division", "1/16d", 3.0f },
    { "feedback", "55%", 0.55f },
    { "feedback", "110", 1.1f },
    { "mix", "0", 0.0f },
    { "tone", "6.5k", 6500.0f },
    { "tone", "2.5 kHz", 2500.0f },
    { "tone", "900 Hz", 900.0f },
    { "lowcut", "1.2 kHz", 1000.0f },
    { "output", "-3.5 dB", -3.5f },
    { "output", "+6", 6.0f },
    { "drive", "Off", 0.0f },
    { "drive", "off", 0.0f },
    { "drive", "35%", 0.35f },
    { "character", "bbd", 3.0f },
    { "sync", "on", 1.0f },
    { "sync", "Off", 0.0f },
    { "pingpong", "1", 1.0f },
    { "pingpong", "no", 0.0f },
};

// Texts a host would make 0 of (or the first choice): the field refuses them.
const Typed unreadable[] = {
    { "time", "", 0.0f },
    { "time", "   ", 0.0f },
    { "time", "abc", 0.0f },
    { "time", "ms", 0.0f },
    { "time", "nan", 0.0f },
    { "time", "inf s", 0.0f },
    { "division", "1/5", 0.0f },
    { "division", "8", 0.0f },
    { "feedback", "%", 0.0f },
    { "tone", "k", 0.0f },
    { "output", "loud", 0.0f },
    { "drive", "Of", 0.0f },
    { "character", "Valve", 0.0f },
    { "sync", "maybe", 0.0f },
};
} // namespace

TEST (TypedValue, ReadsWhatAHostsTextEntryReadsForEveryKindOfParameter)
{
    KasmoEchoProcessor processor;

    for (const auto& c : readable)
    {
        SCOPED_TRACE (juce::String (c.id) + " \"" + c.text + "\"");
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        const auto read = TypedValue::read (*parameter, c.text);
        ASSERT_TRUE (read.has_value());
        EXPECT_NEAR (parameter->convertFrom0to1 (*read), c.value, 1.0e-3f * std::max (1.0f, std::abs (c.value)));
    }
}

TEST (TypedValue, RefusesTextsWithNothingToRead)
{
    KasmoEchoProcessor processor;

    for (const auto& c : unreadable)
        EXPECT_FALSE (TypedValue::read (*processor.apvts.getParameter (c.id), c.text).has_value()) << c.id << " \"" << c.text << "\"";
}

TEST (TypedValue, EveryTextAParameterShowsReadsBackToTheValueShown)
{
    // The field opens with the knob's read-out in it: Return on it unchanged
    // must leave the value where the text says it is.
    KasmoEchoProcessor processor;

    for (auto* parameter : processor.apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);

        for (const auto position : { 0.0f, 0.003f, 0.25f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = ranged->getText (position, 0);
            const auto read = TypedValue::read (*ranged, text);
            ASSERT_TRUE (read.has_value()) << ranged->paramID << " \"" << text << "\"";
            EXPECT_EQ (ranged->getText (*read, 0), text) << ranged->paramID << " at " << position;
        }
    }
}
