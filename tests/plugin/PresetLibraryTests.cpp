/*
 * Runs the preset library against a live processor and a throwaway folder on disk, covering
 * listing, loading, saving, stepping, the changed mark and the preset name kept in a saved state.
 * The Library fixture gives each test its own processor, folder and library; the tests act through
 * the library and then read the result back from the processor, mostly as whole parameter
 * snapshots. HostEar stands in for a host and records the notifications a load causes. The last
 * test works without the library and renders audio to back up a rule about the factory bank.
 */
#include "FactoryPresets.h"
#include "KasmoEchoProcessor.h"
#include "PresetLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using kasmo::FactoryPresets;
using kasmo::PresetLibrary;

namespace
{
struct Library : public testing::Test
{
    // The library's folder is "Presets" inside a uniquely named one, so the parent is deleted;
    // removing only the inner folder would leave an empty directory behind after every test.
    void TearDown() override { folder.getParentDirectory().deleteRecursively(); }

    // Takes the value in the parameter's own units and normalises it, because
    // setValueNotifyingHost expects a position from 0 to 1.
    void set (const char* id, float naturalValue)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (naturalValue));
    }

    float get (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // The fallbacks differ on purpose: two empty entries compare as -1 and -2 and fail, so a value
    // missing on both sides does not count as equal. The size check comes first because the loop
    // indexes b by a's size; when it fails it leaves only this helper, and the calling test goes
    // on.
    static void expectSameValues (const KasmoEchoProcessor::ParameterValues& a, const KasmoEchoProcessor::ParameterValues& b)
    {
        ASSERT_EQ (a.size(), b.size());

        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR (a[i].value_or (-1.0f), b[i].value_or (-2.0f), 1.0e-6f) << "parameter " << i;
    }

    KasmoEchoProcessor processor;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-library-" + juce::Uuid().toString()).getChildFile ("Presets");
    // Declared last because it is built from the processor and the folder, and so is also
    // destroyed before them.
    PresetLibrary library { processor, folder };
};

/** Counts what a host hears of the parameters: gestures and values. */
struct HostEar : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changed.insert (index);
        // Counts a value only while all 14 parameters have a gesture open. A load that opened and
        // closed one gesture per parameter in turn would never get past one open gesture and would
        // leave this at 0.
        valuesWhileAllGesturesOpen += openGestures == 14 ? 1 : 0;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++openGestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { --openGestures; }

    std::set<int> changed;
    int openGestures = 0;
    int valuesWhileAllGesturesOpen = 0;
};
} // namespace

TEST_F (Library, ListsTheFactoryPresetsThenTheUsersOwn)
{
    ASSERT_TRUE (library.saveAs ("Mine").wasOk());

    const auto items = library.items();
    ASSERT_EQ (items.size(), FactoryPresets::all().size() + 1);
    EXPECT_EQ (items.front().name, "Default");
    EXPECT_TRUE (items.front().factory);
    EXPECT_EQ (items.back().name, "Mine");
    EXPECT_FALSE (items.back().factory);
    EXPECT_TRUE (items.back().canLoad());

    // A file added by hand with a factory preset's name is listed, but the
    // name stands for the factory preset; the window never saves one.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Written straight to disk because saveAs refuses the name. The content is a valid state, so
    // canLoad can be false only on account of the name.
    folder.getChildFile ("Slapback.kasmopreset").replaceWithData (state.getData(), state.getSize());
    const auto withTwin = library.items();
    const auto twin = std::find_if (withTwin.begin(), withTwin.end(), [] (auto& i) { return ! i.factory && i.name == "Slapback"; });
    ASSERT_NE (twin, withTwin.end());
    EXPECT_TRUE (twin->hiddenByFactory);
    EXPECT_FALSE (twin->canLoad());
    // Different case and a trailing space do not make it a new name; it still collides with the
    // factory's "Slapback".
    EXPECT_TRUE (library.saveAs ("slapback ").failed());
}

TEST_F (Library, EveryFactoryPresetLoadsSavesAndLoadsAgainUnchanged)
{
    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        ASSERT_TRUE (library.load (preset.name));
        EXPECT_EQ (library.getCurrentName(), preset.name);
        EXPECT_FALSE (library.isChanged());
        const auto values = processor.currentValues();
        expectSameValues (values, FactoryPresets::valuesFor (preset, processor));

        const auto mine = juce::String ("My ") + preset.name;
        ASSERT_TRUE (library.saveAs (mine).wasOk());
        // Loading another preset in between moves the parameters away, so the values checked below
        // have to come from the saved file and not from what was already set.
        ASSERT_TRUE (library.load ("Default"));
        ASSERT_TRUE (library.load (mine));
        EXPECT_EQ (library.getCurrentName(), mine);
        expectSameValues (processor.currentValues(), values);

        // And through a host's saved state, name and all.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        KasmoEchoProcessor reopened;
        reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (reopened.getPresetName(), mine);
        expectSameValues (reopened.currentValues(), values);
    }
}

TEST_F (Library, TheChangedMarkFollowsTheParametersAgainstThePreset)
{
    EXPECT_FALSE (library.isChanged()) << "no preset";

    ASSERT_TRUE (library.load ("Tape Echo"));
    EXPECT_FALSE (library.isChanged());

    const auto feedback = get ("feedback");
    set ("feedback", 0.9f);
    // The mark comes from comparing values, not from a flag set on the first edit, which is why
    // putting the old value back clears it again.
    EXPECT_TRUE (library.isChanged());
    set ("feedback", feedback);
    EXPECT_FALSE (library.isChanged()) << "back where the preset has it";

    // A user's preset, changed on disk by another instance, is compared with what it holds now.
    ASSERT_TRUE (library.saveAs ("Mine").wasOk());
    EXPECT_FALSE (library.isChanged());
    set ("mix", 0.9f);
    EXPECT_TRUE (library.isChanged());
    // Saves over the current preset, so the edited mix becomes what later comparisons are made
    // against.
    ASSERT_TRUE (library.save().wasOk());
    EXPECT_FALSE (library.isChanged());

    // A preset that is no longer there has nothing to differ from.
    ASSERT_TRUE (library.remove().wasOk());
    EXPECT_EQ (library.getCurrentName(), juce::String());
    EXPECT_FALSE (library.isChanged());
}

TEST_F (Library, LoadingIsWhatAUserTurningEveryKnobWouldBeOneGestureForAll)
{
    HostEar host;
    processor.addListener (&host);
    ASSERT_TRUE (library.load ("Dub Ping-Pong"));
    // The listener lives on this test's stack, so it is detached before it goes out of scope.
    processor.removeListener (&host);

    EXPECT_EQ (host.changed.size(), 14u) << "every parameter, notified";
    // The set above drops repeats while this counter does not, so 14 in both means that each
    // parameter was notified exactly once.
    EXPECT_EQ (host.valuesWhileAllGesturesOpen, 14) << "every value inside the gestures, all open at once";
    EXPECT_EQ (host.openGestures, 0);
    EXPECT_NEAR (get ("feedback"), 0.95f, 1.0e-5f);
}

TEST_F (Library, StepsThroughThePresetsThatCanBeLoadedWrappingRound)
{
    ASSERT_TRUE (library.saveAs ("Zed").wasOk());
    folder.getChildFile ("Broken.kasmopreset").replaceWithText ("not a state");
    // saveAs leaves "Zed" as the current preset; clearing the name makes the first step start from
    // none.
    processor.setPresetName ({});

    ASSERT_TRUE (library.step (1));
    EXPECT_EQ (library.getCurrentName(), "Default") << "from no preset, the first";
    ASSERT_TRUE (library.step (-1));
    EXPECT_EQ (library.getCurrentName(), "Zed") << "wrapping round, past the broken file";
    // Wherever the broken file is listed among the user's presets, before or after "Zed", one of
    // these two backward steps would land on it if it were not skipped.
    ASSERT_TRUE (library.step (-1));
    EXPECT_EQ (library.getCurrentName(), FactoryPresets::all().back().name);
}

TEST_F (Library, AStateNamesItsPresetAndAnOlderStateNamesNone)
{
    ASSERT_TRUE (library.load ("Iron Grit"));
    juce::MemoryBlock named;
    processor.getStateInformation (named);
    EXPECT_TRUE (juce::AudioProcessor::getXmlFromBinary (named.getData(), (int) named.getSize())->hasAttribute ("preset"));

    // Without the name, the very block of an older version: the same values, no preset.
    auto xml = juce::AudioProcessor::getXmlFromBinary (named.getData(), (int) named.getSize());
    xml->removeAttribute ("preset");
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);

    KasmoEchoProcessor fromOlder, fromNamed;
    // Given a name beforehand, so that the empty name expected below shows that loading cleared
    // it, not that it was never set.
    fromOlder.setPresetName ("Something");
    fromOlder.setStateInformation (older.getData(), (int) older.getSize());
    fromNamed.setStateInformation (named.getData(), (int) named.getSize());
    EXPECT_EQ (fromOlder.getPresetName(), juce::String());
    EXPECT_EQ (fromNamed.getPresetName(), "Iron Grit");
    expectSameValues (fromOlder.currentValues(), fromNamed.currentValues());

    // A name no preset could have is no name.
    for (const auto& bad : { juce::String::repeatedString ("x", 101), juce::String ("a\nb") })
    {
        xml->setAttribute ("preset", bad);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        KasmoEchoProcessor p;
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.getPresetName(), juce::String());
        // Only the name is rejected; the parameter values in the same state are still taken.
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("feedback")->load(), fromNamed.apvts.getRawParameterValue ("feedback")->load());
    }
}

TEST (FactoryBank, TheLoopsFiltersCannotActWithoutFeedbackSoNoPresetWithoutFeedbackSetsThem)
{
    // Tone and Low Cut filter what goes round the loop again; the first echo
    // is the unfiltered tap. With feedback at 0 they change nothing at all.
    const auto render = [] (const char* tone, const char* lowCut) {
        // A new processor for each render, so no echo from the previous one is left in it.
        KasmoEchoProcessor p;
        FactoryPresets::applyTo (*FactoryPresets::find ("Slapback"), p);
        for (const auto& [id, text] : { std::pair { "tone", tone }, std::pair { "lowcut", lowCut } })
        {
            auto* param = p.apvts.getParameter (id);
            param->setValueNotifyingHost (param->getValueForText (text));
        }

        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // The fixed seed gives both renders the same noise, without which their outputs could not
        // be compared sample for sample.
        juce::Random random (7);
        std::vector<float> out;

        // 40 blocks of 512 samples are about 427 ms at 48 kHz. Noise fills the first four, about
        // 43 ms, and the silence after it leaves the echo to be heard alone. The buffer is
        // refilled each time because processBlock writes its output into it.
        for (int block = 0; block < 40; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, block < 4 ? random.nextFloat() * 2.0f - 1.0f : 0.0f);

            p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }

        return out;
    };

    // Exact equality with no tolerance, over the 20480 samples of the left channel: far apart as
    // the two filter settings are, not one sample may differ.
    EXPECT_EQ (render ("6.5 kHz", "100 Hz"), render ("1.0 kHz", "800 Hz"));

    for (const auto& preset : FactoryPresets::all())
    {
        const auto differences = FactoryPresets::differencesFromDefaults (preset, KasmoEchoProcessor());
        const auto sets = [&differences] (const char* id) {
            return std::any_of (differences.begin(), differences.end(), [id] (auto& s) { return juce::String (s.parameterId) == id; });
        };
        const auto feedback = std::find_if (preset.settings.begin(), preset.settings.end(), [] (auto& s) { return juce::String (s.parameterId) == "feedback"; });

        // Every preset has to list feedback, even at its default value, since the setting found is
        // read directly. The match is on the text, so zero must be written "0%".
        if (juce::String (feedback->text) == "0%")
        {
            EXPECT_FALSE (sets ("tone") || sets ("lowcut")) << preset.name;
        }
    }
}
