#include "FactoryPresets.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace enginetest;
using kasmo::FactoryPresets;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** A tempo no preset's free time is written for: a synced preset that fell
    back to its free time would miss by a fifth. */
constexpr double testBpm = 100.0;

/** Note lengths in quarter notes, by division label. */
double beatsOf (const juce::String& division)
{
    const std::pair<const char*, double> lengths[] = { { "1/32", 0.125 }, { "1/16T", 1.0 / 6.0 }, { "1/16", 0.25 }, { "1/16D", 0.375 }, { "1/8T", 1.0 / 3.0 }, { "1/8", 0.5 }, { "1/8D", 0.75 }, { "1/4T", 2.0 / 3.0 }, { "1/4", 1.0 }, { "1/4D", 1.5 }, { "1/2T", 4.0 / 3.0 }, { "1/2", 2.0 }, { "1/2D", 3.0 }, { "1/1", 4.0 } };
    for (const auto& [label, beats] : lengths)
        if (division == label)
            return beats;

    ADD_FAILURE() << "no division " << division;
    return 0.0;
}

juce::String textOf (const FactoryPresets::Preset& preset, const char* id)
{
    for (const auto& setting : preset.settings)
        if (setting.parameterId != nullptr && juce::String (setting.parameterId) == id)
            return setting.text;

    return {};
}

/** Where the preset's first echo should come, in milliseconds after the dry
    signal: its free time, or its division at the test tempo. */
double expectedEchoMs (const FactoryPresets::Preset& preset)
{
    if (textOf (preset, "sync") == "On")
        return 60000.0 / testBpm * beatsOf (textOf (preset, "division"));

    const KasmoEchoProcessor processor;
    auto* time = FactoryPresets::findParameter (processor, "time");
    return time->convertFrom0to1 (time->getValueForText (textOf (preset, "time")));
}

juce::AudioBuffer<float> fullScaleNoise (int samples)
{
    juce::Random random (31);
    juce::AudioBuffer<float> b (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, random.nextBool() ? 1.0f : -1.0f);
    return b;
}

std::string testName (const testing::TestParamInfo<size_t>& info)
{
    juce::String name;
    for (const auto c : juce::String (FactoryPresets::all()[info.param].name))
        if (juce::CharacterFunctions::isLetterOrDigit (c))
            name << juce::String::charToString (c);
    return name.toStdString();
}

class FactoryPreset : public testing::TestWithParam<size_t>
{
protected:
    const FactoryPresets::Preset& preset = FactoryPresets::all()[GetParam()];
};
} // namespace

TEST (FactoryPresets, TheBankNamesEveryParameterOnceInEachOfItsPresets)
{
    const auto& bank = FactoryPresets::all();
    EXPECT_GE (bank.size(), 12u);
    EXPECT_LE (bank.size(), 16u);

    const KasmoEchoProcessor processor;
    std::set<juce::String> names;

    for (const auto& preset : bank)
    {
        SCOPED_TRACE (preset.name);

        // Names become host menu entries, LV2 URIs and VST3 file names.
        const juce::String name (preset.name);
        EXPECT_TRUE (name.isNotEmpty() && name == name.trim());
        EXPECT_TRUE (name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -")) << name;
        EXPECT_TRUE (names.insert (name.toLowerCase()).second) << "a second preset named " << name;

        const juce::String description (preset.description);
        EXPECT_TRUE (description.isNotEmpty());
        EXPECT_FALSE (description.containsAnyOf ("\r\n\"\\"));

        // In the host's order, so that the table reads like the window.
        ASSERT_EQ (preset.settings.size(), (size_t) processor.getParameters().size());
        for (size_t i = 0; i < preset.settings.size(); ++i)
        {
            const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) i]);
            ASSERT_NE (preset.settings[i].parameterId, nullptr) << "setting " << i;
            ASSERT_NE (preset.settings[i].text, nullptr) << preset.settings[i].parameterId;
            EXPECT_EQ (juce::String (preset.settings[i].parameterId), parameter->getParameterID());
        }

        // The older design's switch: off, a later load would reset Dry Drive.
        EXPECT_EQ (textOf (preset, "warmdry"), "On");
    }
}

TEST_P (FactoryPreset, LoadsEveryValueAsTheWindowShowsIt)
{
    KasmoEchoProcessor processor;
    ASSERT_TRUE (FactoryPresets::applyTo (preset, processor));

    for (const auto& setting : preset.settings)
    {
        const auto* parameter = processor.apvts.getParameter (setting.parameterId);
        ASSERT_NE (parameter, nullptr) << setting.parameterId;
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (setting.text)) << setting.parameterId;
    }

    // A preset loaded over another leaves nothing of it behind.
    KasmoEchoProcessor overwritten;
    for (const auto& other : FactoryPresets::all())
        FactoryPresets::applyTo (other, overwritten);
    FactoryPresets::applyTo (preset, overwritten);
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (overwritten.getParameters()[parameter->getParameterIndex()]->getValue(), parameter->getValue()) << parameter->getName (100);
}

TEST_P (FactoryPreset, StaysFiniteAndBoundedUnderFullScaleNoise)
{
    auto p = makeProcessor (rate, block);
    TestPlayHead head;
    head.bpm = testBpm;
    p->setPlayHead (&head);
    FactoryPresets::applyTo (preset, *p);

    // Four seconds of the loudest input there is, then four of silence: the
    // repeats of the runaway presets keep going on their own.
    auto in = fullScaleNoise ((int) rate * 8);
    for (int ch = 0; ch < 2; ++ch)
        in.clear (ch, (int) rate * 4, (int) rate * 4);
    const auto out = render (*p, in, block);

    // The output stage's limiter holds the echoes below 1.5; the dry signal
    // adds at most full scale while the noise lasts.
    const auto gain = juce::Decibels::decibelsToGain (getParam (*p, "output"));
    const auto echoCeiling = 1.5f * gain;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << "channel " << ch << ", sample " << i;

        EXPECT_LT (out.getMagnitude (ch, 0, (int) rate * 4), echoCeiling + gain) << "channel " << ch << ", with the noise";
        EXPECT_LT (out.getMagnitude (ch, (int) rate * 4 + block, (int) rate * 4 - block), echoCeiling) << "channel " << ch << ", after it";
    }

    p->setPlayHead (nullptr);
}

TEST_P (FactoryPreset, EchoesFirstAtItsTime)
{
    auto p = makeProcessor (rate, block);
    TestPlayHead head;
    head.bpm = testBpm;
    p->setPlayHead (&head);
    FactoryPresets::applyTo (preset, *p);

    // The echo alone, held still: the preset's time, feedback, filters and
    // warmth as they are, but no wobble and no dry signal.
    setParam (*p, "wobble", 0.0f);
    setParam (*p, "mix", 1.0f);
    p->prepareToPlay (rate, block);

    const auto delay = expectedEchoMs (preset) * rate / 1000.0;
    const auto start = 1000;
    const auto dry = start + 32 + p->getLatencySamples();
    juce::AudioBuffer<float> in (2, dry + (int) (2.0 * delay) + 4800);
    in.clear();
    addPulse (in, 0, start, 64, 0.5f);
    addPulse (in, 1, start, 64, 0.5f);
    const auto out = render (*p, in, block);

    // Both channels together: ping-pong starts its echoes on one side.
    juce::AudioBuffer<float> both (1, out.getNumSamples());
    for (int i = 0; i < out.getNumSamples(); ++i)
        both.setSample (0, i, std::abs (out.getSample (0, i)) + std::abs (out.getSample (1, i)));

    // The first echo is the first sound at all; the one after it comes a
    // whole delay later and may be louder (feedback above 100 %).
    const auto expected = dry + delay;
    const auto searchEnd = (int) (expected + 0.5 * delay) + 100;
    const auto loudest = both.getMagnitude (0, 0, searchEnd);
    ASSERT_GT (loudest, 0.01f) << "no echo";

    auto arrival = 0;
    while (both.getSample (0, arrival) < 0.5f * loudest)
        ++arrival;

    auto top = arrival;
    while (both.getSample (0, top + 1) > both.getSample (0, top))
        ++top;

    const auto position = peakPosition (both, 0, top - 2, top + 3);
    EXPECT_NEAR ((position - expected) * 1000.0 / rate, 0.0, 0.3) << "expected after " << expected - dry << " samples";

    p->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Bank, FactoryPreset, testing::Range ((size_t) 0, FactoryPresets::all().size()), testName);

TEST (FactoryPresets, FindsAPresetByNameInAnyLetterCase)
{
    const struct
    {
        const char* asked;
        const char* found; // null: none
    } cases[] = { { "Tape Echo", "Tape Echo" }, { "tape echo", "Tape Echo" }, { "  DUB PING-PONG ", "Dub Ping-Pong" }, { "Tape", nullptr }, { "", nullptr }, { "Tape Echo 2", nullptr } };

    for (const auto& c : cases)
    {
        const auto* preset = FactoryPresets::find (c.asked);
        if (c.found == nullptr)
            EXPECT_EQ (preset, nullptr) << c.asked;
        else
            EXPECT_TRUE (preset != nullptr && juce::String (preset->name) == c.found) << c.asked;
    }
}

TEST (FactoryPresets, ListsOnlyTheValuesThatDifferFromTheDefaults)
{
    const KasmoEchoProcessor processor;

    // The defaults differ in nothing, although "time" is stored as 374.99994.
    EXPECT_TRUE (FactoryPresets::differencesFromDefaults (*FactoryPresets::find ("Default"), processor).empty());

    juce::StringArray listed;
    for (const auto& setting : FactoryPresets::differencesFromDefaults (*FactoryPresets::find ("Tape Runaway"), processor))
        listed.add (juce::String (setting.parameterId) + "=" + setting.text);

    EXPECT_EQ (listed.joinIntoString (" "), "time=300 ms feedback=105% mix=40% warmth=70% character=Tape tone=5.0 kHz");
}
