/*
 * Pins down what a host learns from the processor without playing any audio: its identity, buses,
 * programs, tail length, accepted channel layouts and parameter defaults. Each test builds its own
 * processor and never calls prepareToPlay, so the answers must hold straight after construction.
 * The layout helper builds the one-input, one-output arrangements for the table of accepted and
 * refused layouts.
 */
#include "KasmoEchoProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (ProcessorShell, IdentityAndFixedAnswers)
{
    KasmoEchoProcessor p;
    EXPECT_EQ (p.getName(), "Kasmo Echo");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (juce::String (JucePlugin_Manufacturer), "Mirrowfen Audio");
    EXPECT_EQ (juce::String (JucePlugin_VersionString), "0.5.2");
    // The build's own version macro and the plug-in's must agree, so a version change has to reach
    // both, and this test too.
    EXPECT_EQ (juce::String (KASMO_VERSION_STRING), "0.5.2");

    // Buses: a stereo input named "Input" and a stereo output named "Output",
    // both on. Hosts without layout negotiation (LV2, and VST3 hosts that take
    // the default as given) must see two inputs, or a stereo track loses its right half.
    ASSERT_EQ (p.getBusCount (true), 1);
    // The bus counts are asserted, not just expected, because the lines below dereference bus 0 in
    // each direction.
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
}

TEST (ProcessorShell, OneUnnamedProgramThatCannotChange)
{
    KasmoEchoProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Index 3 is outside the single program; the call must be ignored and leave program 0 current.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getProgramName (5), "");
}

TEST (ProcessorShell, TailIsEightSecondsWhateverTheSettings)
{
    KasmoEchoProcessor p;
    EXPECT_EQ (p.getTailLengthSeconds(), 8.0);

    auto* feedback = p.apvts.getParameter ("feedback");
    // 1.0 is the normalised top of the range, so feedback and time are both at their maximum when
    // the tail is asked for again.
    feedback->setValueNotifyingHost (1.0f);
    p.apvts.getParameter ("time")->setValueNotifyingHost (1.0f);
    EXPECT_EQ (p.getTailLengthSeconds(), 8.0);
}

TEST (ProcessorShell, AcceptsExactlyMonoStereoAndMonoToStereo)
{
    KasmoEchoProcessor p;

    struct Case
    {
        Set in, out;
        bool accepted;
    };

    // Channels may stay the same or widen from mono to stereo, but never narrow. A disabled bus on
    // either side is refused as well.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::mono(), Set::disabled(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A host without an input bus at all.
    juce::AudioProcessor::BusesLayout noInput;
    // Here the list of input buses is empty, unlike the disabled cases above, where a bus exists
    // but has no channels.
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noInput));
}

TEST (ProcessorShell, ParameterPointersReadDefaultsBeforePreparation)
{
    KasmoEchoProcessor p;

    // Values are in each parameter's own units, not normalised.
    const std::pair<const char*, float> defaults[] = {
        { "time", 375.0f },
        { "sync", 0.0f },
        { "division", 6.0f },
        { "feedback", 0.4f },
        { "mix", 0.3f },
        { "warmth", 0.3f },
        { "character", 0.0f },
        { "tone", 6500.0f },
        { "lowcut", 100.0f },
        { "wobble", 0.15f },
        { "pingpong", 0.0f },
        { "output", 0.0f },
        { "drive", 0.0f },
        { "warmdry", 1.0f },
    };

    for (const auto& [id, value] : defaults)
    {
        auto* raw = p.apvts.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << id;
        // The tolerance grows with the value: 0.0001 at 0, but about 0.0066 at 6500, where float
        // rounding is coarser.
        EXPECT_NEAR (raw->load(), value, 1.0e-4f + value * 1.0e-6f) << id; // skewed values round-trip through the normalised position
    }
}
