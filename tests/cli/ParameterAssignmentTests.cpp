#include "CommandError.h"
#include "KasmoEchoProcessor.h"
#include "ParameterAssignment.h"

#include <gtest/gtest.h>

namespace
{
float valueOf (KasmoEchoProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

struct Reading
{
    const char* assignment;
    const char* id;
    float expected;
    bool clamped;
};

// Plain numbers are natural units; anything else goes through the
// parameter's own text rule, as a host reads typed text.
const Reading readings[] = {
    { "time=750", "time", 750.0f, false },
    { "time=750 ms", "time", 750.0f, false },
    { "time=10", "time", 10.0f, false },
    { "time=5000", "time", 2000.0f, true },
    { "time=1.50 s", "time", 1500.0f, false }, // the time text from 1 s up is in seconds
    { "feedback=0.9", "feedback", 0.9f, false },
    { "feedback=90%", "feedback", 0.9f, false },
    { "feedback=110%", "feedback", 1.1f, false },
    { "feedback=40", "feedback", 1.1f, true },
    { "feedback=150%", "feedback", 1.1f, true },
    { "mix=0%", "mix", 0.0f, false },
    { "mix=-0.5", "mix", 0.0f, true },
    { "tone=4.5 kHz", "tone", 4500.0f, false },
    { "tone=4.5k", "tone", 4500.0f, false },
    { "tone=4500", "tone", 4500.0f, false },
    { "tone=4500 Hz", "tone", 4500.0f, false },
    { "tone=18 kHz", "tone", 18000.0f, false },
    { "tone=20 kHz", "tone", 18000.0f, true },
    { "tone=0 Hz", "tone", 800.0f, true },
    { "lowcut=1.2 kHz", "lowcut", 1000.0f, true },
    { "output=-6", "output", -6.0f, false },
    { "output=+3.5 dB", "output", 3.5f, false },
    { "output=-24 dB", "output", -24.0f, false },
    { "output=-30 dB", "output", -24.0f, true },
    { "drive=0.35", "drive", 0.35f, false },
    { "character=Iron", "character", 2.0f, false },
    { "character=bbd", "character", 3.0f, false },
    { "character=1", "character", 1.0f, false },
    { "character=7", "character", 3.0f, true },
    { "division=1/8D", "division", 6.0f, false },
    { "division=1/16T", "division", 1.0f, false },
    { "division=13", "division", 13.0f, false },
    { "sync=on", "sync", 1.0f, false },
    { "sync=Off", "sync", 0.0f, false },
    { "sync=1", "sync", 1.0f, false },
    { "pingpong=yes", "pingpong", 1.0f, false },
    { "warmdry=false", "warmdry", 0.0f, false },
};
} // namespace

TEST (ParameterAssignment, ReadsNaturalUnitsAndTheParametersOwnTexts)
{
    for (const auto& r : readings)
    {
        SCOPED_TRACE (r.assignment);
        KasmoEchoProcessor p;
        const auto note = ParameterAssignment (r.assignment).applyTo (p);

        EXPECT_NEAR (valueOf (p, r.id), r.expected, std::abs (r.expected) * 1.0e-5f + 1.0e-4f);
        EXPECT_EQ (note.isNotEmpty(), r.clamped) << note;

        if (r.clamped)
        {
            EXPECT_TRUE (note.contains ("clamped to " + p.apvts.getParameter (r.id)->getCurrentValueAsText())) << note;
        }
    }
}

TEST (ParameterAssignment, RefusesWhatItCannotReadAndLeavesTheParameterAlone)
{
    const char* const refused[] = {
        "time",            // no value at all
        "colour=red",      // no such parameter
        "Time=750",        // IDs are lower case
        "time=",           // nothing to read
        "time=slow",       // no number
        "feedback=lots",   // no number
        "time=nan",        // not a number
        "time=inf",        // not a finite number
        "character=Steel", // not a choice
        "character=1.5",   // between two choices
        "division=1/7",    // not a division
        "sync=maybe",      // the framework would read this as off
    };

    for (const auto* text : refused)
    {
        SCOPED_TRACE (text);
        KasmoEchoProcessor p;
        juce::MemoryBlock before, after;
        p.getStateInformation (before);

        try
        {
            ParameterAssignment (text).applyTo (p);
            ADD_FAILURE() << "accepted";
        }
        catch (const CommandError& e)
        {
            EXPECT_EQ (e.exitCode, CommandError::usage);
            EXPECT_NE (std::string (e.what()).find ("--set"), std::string::npos) << e.what();
        }

        p.getStateInformation (after);
        EXPECT_EQ (before, after);
    }
}

TEST (ParameterAssignment, AnUnknownIdIsAnsweredWithTheKnownOnes)
{
    KasmoEchoProcessor p;

    try
    {
        ParameterAssignment ("colour=red").applyTo (p);
        FAIL();
    }
    catch (const CommandError& e)
    {
        const std::string message = e.what();

        for (const auto* id : { "time", "sync", "division", "feedback", "mix", "warmth", "character", "tone", "lowcut",
                                "wobble", "pingpong", "output", "drive", "warmdry" })
            EXPECT_NE (message.find (id), std::string::npos) << id;
    }
}
