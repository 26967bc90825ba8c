#include "CommandError.h"
#include "KasmoEchoProcessor.h"
#include "ParameterAssignment.h"

#include <gtest/gtest.h>

using namespace kasmo::cli;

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
};

// Values read in the units the window, `info` and hosts show, with or
// without the unit; the texts hosts show read back as themselves.
const Reading readings[] = {
    { "time=750", "time", 750.0f },
    { "time=750 ms", "time", 750.0f },
    { "time=10", "time", 10.0f },
    { "time=1.50 s", "time", 1500.0f },
    { "time=2.00 s", "time", 2000.0f },
    { "time=0.5s", "time", 500.0f },
    { "feedback=60", "feedback", 0.6f },
    { "feedback=60%", "feedback", 0.6f },
    { "feedback=60 %", "feedback", 0.6f },
    { "feedback=110%", "feedback", 1.1f },
    { "mix=50", "mix", 0.5f },
    { "mix=0%", "mix", 0.0f },
    { "mix=0", "mix", 0.0f },
    { "mix=0.0", "mix", 0.0f },    // nought either way
    { "mix=1", "mix", 0.01f },     // written without a point: a percentage
    { "mix=1.5", "mix", 0.015f },  // beyond the 0 to 1 scale: only a percentage
    { "mix=0.5%", "mix", 0.005f }, // said in so many words
    { "feedback=1.2", "feedback", 0.012f },
    { "wobble=100", "wobble", 1.0f },
    { "tone=4.5 kHz", "tone", 4500.0f },
    { "tone=4.5k", "tone", 4500.0f },
    { "tone=4.5 KHZ", "tone", 4500.0f },
    { "tone=4500", "tone", 4500.0f },
    { "tone=4500 Hz", "tone", 4500.0f },
    { "tone=18.0 kHz", "tone", 18000.0f },
    { "lowcut=1.0 kHz", "lowcut", 1000.0f },
    { "output=-6", "output", -6.0f },
    { "output=+3.5 dB", "output", 3.5f },
    { "output=-24.0 dB", "output", -24.0f },
    { "drive=35", "drive", 0.35f },
    { "drive=35%", "drive", 0.35f },
    { "drive=Off", "drive", 0.0f },
    { "drive=off", "drive", 0.0f },
    { "drive=100%", "drive", 1.0f },
    { "character=Iron", "character", 2.0f },
    { "character=bbd", "character", 3.0f },
    { "division=1/8D", "division", 6.0f },
    { "division=1/8d", "division", 6.0f },
    { "division=1/16T", "division", 1.0f },
    { "division=1/1", "division", 13.0f },
    // Note values as musicians write them: a dot, the words, a fraction of a whole note.
    { "division=1/8.", "division", 6.0f },
    { "division=1/8 dotted", "division", 6.0f },
    { "division=Dotted 1/8", "division", 6.0f },
    { "division=3/16", "division", 6.0f },
    { "division=1/4.", "division", 9.0f },
    { "division=3/8", "division", 9.0f },
    { "division=1/8 triplet", "division", 4.0f },
    { "division=triplet 1/8", "division", 4.0f },
    { "division=1/12", "division", 4.0f },
    { "division=1/6", "division", 7.0f },
    { "division=2/8", "division", 8.0f },
    { "division=1 / 16", "division", 2.0f },
    { "sync=on", "sync", 1.0f },
    { "sync=Off", "sync", 0.0f },
    { "sync=1", "sync", 1.0f },
    { "pingpong=yes", "pingpong", 1.0f },
    { "warmdry=false", "warmdry", 0.0f },
};
} // namespace

TEST (ParameterAssignment, ReadsValuesInTheUnitsTheWindowShows)
{
    for (const auto& r : readings)
    {
        SCOPED_TRACE (r.assignment);
        KasmoEchoProcessor p;
        ParameterAssignment (r.assignment).applyTo (p);

        EXPECT_NEAR (valueOf (p, r.id), r.expected, std::abs (r.expected) * 1.0e-5f + 1.0e-5f);
    }
}

TEST (ParameterAssignment, EveryTextTheProcessorShowsReadsBackAsItsValue)
{
    // What `info` and a host print can be handed straight back.
    KasmoEchoProcessor shown;

    for (auto* param : shown.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (param);

        for (const auto position : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = p->getText (position, 0);
            SCOPED_TRACE (p->getParameterID() + "=" + text);
            KasmoEchoProcessor target;
            ParameterAssignment (p->getParameterID() + "=" + text).applyTo (target);
            EXPECT_EQ (target.apvts.getParameter (p->getParameterID())->getCurrentValueAsText(), text);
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
        "character=1",     // an index, or a name's digit: names only
        "character=1.5",   // between two choices
        "character=7",     // no such choice
        "division=8",      // the eighth entry, or 1/8?
        "division=13",
        "mix=0.5", // half, or 0.5 %?
        "mix=1.0",
        "feedback=1.1", // 110 %, or 1.1 %?
        "drive=0.35",
        "wobble=.5",
        "time=1,5 s", // a decimal comma
        "tone=0x10",  // hexadecimal
        "output=1e1", // an exponent
        "output=-inf",
        "division=1/7",   // not a division
        "division=1/8..", // double-dotted: not a division
        "division=3/16 dotted",
        "division=1/1.",
        "division=0/8",
        "division=1/0",
        "division=1/8 dottedd",
        "division=-1/8",
        "sync=maybe",     // the framework would read this as off
        "time=5 kHz",     // not a unit of the time
        "feedback=60 ms", // nor of an amount
        "drive=0.5 dB",
        "tone=4.5.1",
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

TEST (ParameterAssignment, ValuesOutsideTheRangeAreRefusedWithTheRange)
{
    struct Case
    {
        const char* assignment;
        const char* range;
    };

    const Case cases[] = {
        { "feedback=150", "0% to 110%" }, // a typo must not become a runaway echo
        { "feedback=111%", "0% to 110%" },
        { "mix=-5", "0% to 100%" },
        { "time=5000", "10 ms to 2.00 s" },
        { "time=3 s", "10 ms to 2.00 s" },
        { "time=5", "10 ms to 2.00 s" },
        { "tone=20 kHz", "800 Hz to 18.0 kHz" },
        { "lowcut=1.2 kHz", "20 Hz to 1.0 kHz" },
        { "output=-30 dB", "-24.0 dB to +12.0 dB" },
        { "drive=120%", "Off to 100%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        KasmoEchoProcessor p;
        juce::MemoryBlock before, after;
        p.getStateInformation (before);

        try
        {
            ParameterAssignment (c.assignment).applyTo (p);
            ADD_FAILURE() << "accepted";
        }
        catch (const CommandError& e)
        {
            EXPECT_EQ (e.exitCode, CommandError::usage);
            EXPECT_NE (std::string (e.what()).find (c.range), std::string::npos) << e.what();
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
