// Loads the built VST3 and LV2 bundles through JUCE's plug-in hosting and checks
// what a host sees: identity, parameters, layouts, tail, audio and saved state.

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

using namespace hosttest;

namespace
{
struct ExpectedParameter
{
    const char* name;
    const char* defaultText;
    float start, end, defaultValue; // natural units
};

const ExpectedParameter expectedParameters[] = {
    { "Time", "375 ms", 10, 2000, 375 },
    { "Sync", "Off", 0, 1, 0 },
    { "Division", "1/8D", 0, 13, 6 },
    { "Feedback", "40%", 0, 1.1f, 0.4f },
    { "Mix", "30%", 0, 1, 0.3f },
    { "Warmth", "30%", 0, 1, 0.3f },
    { "Character", "Tube", 0, 3, 0 },
    { "Tone", "6.5 kHz", 800, 18000, 6500 },
    { "Low Cut", "100 Hz", 20, 1000, 100 },
    { "Wobble", "15%", 0, 1, 0.15f },
    { "Ping-Pong", "Off", 0, 1, 0 },
    { "Output", "0.0 dB", -24, 12, 0 },
    { "Dry Drive", "Off", 0, 1, 0 },
    { "Dry Drive On (old)", "On", 0, 1, 1 },
};

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = instantiate (GetParam());
        ASSERT_NE (plugin, nullptr) << "the built " << nameOf (GetParam()) << " bundle did not load";
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_P (HostedPlugin, PresentsItsIdentity)
{
    EXPECT_EQ (plugin->getName(), "Kasmo Echo");
    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.manufacturerName, "Mirrowfen Audio");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.version, "0.5.2");
        EXPECT_EQ (description.category, "Fx|Delay");
    }
}

TEST_P (HostedPlugin, ShowsTheFourteenParametersWithTheirDefaults)
{
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 14);

    // Anything beyond the fourteen is the host bypass switch that the format adds.
    for (auto* param : params)
    {
        if (param->getName (100) == "Bypass")
        {
            EXPECT_EQ (param, plugin->getBypassParameter());
        }
    }

    if (GetParam() == Format::vst3)
    {
        // VST3 keeps the plug-in's order and asks the plug-in for its texts.
        for (int i = 0; i < 14; ++i)
        {
            SCOPED_TRACE (expectedParameters[i].name);
            EXPECT_EQ (params[i]->getName (100), expectedParameters[i].name);
            EXPECT_EQ (params[i]->getCurrentValueAsText(), expectedParameters[i].defaultText);
        }
        EXPECT_EQ (params.size(), 15);
        return;
    }

    // An LV2 host sees plain numbers over each declared range, ordered as it likes.
    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.name);
        auto* param = parameterNamed (*plugin, expected.name);
        ASSERT_NE (param, nullptr);
        const auto natural = expected.start + param->getValue() * (expected.end - expected.start);
        EXPECT_NEAR (natural, expected.defaultValue, 1.0e-3f * (expected.end - expected.start));
    }
}

TEST_P (HostedPlugin, TextsTypedBackGiveTheValuesTheyShow)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "the framework's LV2 hosting offers no text entry";

    // A host with text entry hands the plug-in back the text it showed.
    for (const auto* name : { "Time", "Feedback", "Mix", "Warmth", "Tone", "Low Cut", "Wobble", "Output", "Dry Drive" })
    {
        auto* param = parameterNamed (*plugin, name);
        ASSERT_NE (param, nullptr) << name;

        for (int step = 0; step <= 20; ++step)
        {
            param->setValue ((float) step / 20.0f);
            const auto shown = param->getCurrentValueAsText();
            param->setValue (param->getValueForText (shown));
            EXPECT_EQ (param->getCurrentValueAsText(), shown) << name << " at " << step << " / 20";
        }
    }
}

TEST_P (HostedPlugin, AcceptsOnlyItsChannelLayouts)
{
    // Stereo in, stereo out by default: LV2 declares exactly the default's
    // ports, and VST3 hosts that do not negotiate take the default as given.
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "an LV2 bundle declares one fixed set of ports: stereo in, stereo out";

    using Set = juce::AudioChannelSet;
    const std::tuple<Set, Set, bool> cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& [in, out, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), accepted) << in.getDescription() << " -> " << out.getDescription();
    }
}

TEST_P (HostedPlugin, ReportsAnEightSecondTail)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "LV2 has no way to report a tail";

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 8.0, 1.0e-3);
    plugin->releaseResources();
}

namespace
{
/** Runs noise through the plug-in with the echo mixed out and checks that each
    output channel is its input, delayed by exactly the latency the plug-in
    reports. With one input channel both outputs carry it. */
void expectAudioAlignedWithLatency (juce::AudioPluginInstance& plugin, int inputs)
{
    auto* mix = parameterNamed (plugin, "Mix");
    ASSERT_NE (mix, nullptr);
    mix->setValueNotifyingHost (0.0f);

    plugin.setPlayConfigDetails (inputs, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    ASSERT_EQ (plugin.getTotalNumInputChannels(), inputs);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 20; ++block) // let any parameter ramp settle on silence
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }

    // Hosts hear of a latency through the format's own channel (a VST3 restart
    // request, an LV2 latency port), after preparing or after the first block.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    const auto latency = plugin.getLatencySamples();
    EXPECT_GT (latency, 0);

    juce::Random random (7);
    std::vector<float> input[2], output[2];
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        for (int ch = 0; ch < inputs; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const auto x = random.nextFloat() - 0.5f;
                input[ch].push_back (x);
                buffer.setSample (ch, i, x);
            }
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                output[ch].push_back (buffer.getSample (ch, i));
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto& in = input[juce::jmin ((int) ch, inputs - 1)];
        for (size_t i = 0; i < in.size(); ++i)
        {
            const auto expected = i >= (size_t) latency ? in[i - (size_t) latency] : 0.0f;
            ASSERT_NEAR (output[ch][i], expected, 1.0e-6f) << inputs << " in, channel " << ch << ", sample " << i;
        }
    }

    plugin.releaseResources();
}
} // namespace

TEST_P (HostedPlugin, PassesAudioAlignedWithItsLatency)
{
    // A stereo track keeps both of its channels, each in its own place.
    expectAudioAlignedWithLatency (*plugin, 2);

    // A host that negotiates may still run it mono in, stereo out.
    if (GetParam() == Format::vst3)
        expectAudioAlignedWithLatency (*plugin, 1);
}

TEST_P (HostedPlugin, StateSavedByOneInstanceRestoresInAnother)
{
    const std::pair<const char*, float> changes[] = { { "Time", 0.7f }, { "Character", 1.0f }, { "Ping-Pong", 1.0f }, { "Output", 0.25f }, { "Dry Drive", 0.5f } };
    for (const auto& [name, value] : changes)
    {
        auto* param = parameterNamed (*plugin, name);
        ASSERT_NE (param, nullptr) << name;
        param->setValueNotifyingHost (value);
    }

    // Hosts that deliver parameter changes with audio need a block to see them.
    plugin->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    plugin->releaseResources();

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = instantiate (GetParam());
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    second->prepareToPlay (48000.0, 64);
    second->processBlock (buffer, midi);
    second->releaseResources();

    for (int i = 0; i < 14; ++i)
    {
        const auto* original = plugin->getParameters()[i];
        const auto* restored = second->getParameters()[i];
        EXPECT_NEAR (restored->getValue(), original->getValue(), 1.0e-5f) << original->getName (100);
        EXPECT_EQ (restored->getCurrentValueAsText(), original->getCurrentValueAsText()) << original->getName (100);
    }

    EXPECT_EQ (parameterNamed (*second, "Character")->getCurrentValueAsText(), "BBD");
    EXPECT_NEAR (parameterNamed (*second, "Dry Drive")->getValue(), 0.5f, 1.0e-5f);
}

namespace
{
constexpr int colourTolerance = 3;

bool isNear (juce::Colour actual, juce::Colour expected)
{
    return std::abs (actual.getRed() - expected.getRed()) <= colourTolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= colourTolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= colourTolerance;
}

void expectColourNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = colourTolerance)
{
    const auto actual = image.getPixelAt (x, y);
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << "at " << x << ", " << y;
}
} // namespace

TEST_P (HostedPlugin, OpensItsWindowAt860By530)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "plug-in windows are embedded X11 windows: run under an X server (ctest uses xvfb-run)";

    // A bare X server has no window manager, so some of the window hints a
    // plug-in sets name atoms that do not exist there; such errors are harmless.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 860);
    EXPECT_EQ (editor->getHeight(), 530);

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto background = [] (int y) { return juce::Colour (0xff2e2426).interpolatedWith (juce::Colour (0xff140f10), ((float) y + 0.5f) / 530.0f); };

    // The plug-in paints on its own schedule: wait until the window shows up
    // (a loaded machine may take a while), for ten seconds at most.
    juce::Image shown;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        shown = grabScreen (editor->getScreenBounds());
        if (shown.isValid() && isNear (shown.getPixelAt (430, 527), background (527)))
            break;

        // JUCE's LV2 host nests the plug-in's window two X windows deep and,
        // on a loaded machine, now and then misses the event that should
        // resize the inner one: it stays 1 x 1 and clips the plug-in's own
        // window, which is 860 x 530 all along. Hosts that embed the window
        // directly (suil, as jalv and Ardour do) have no such step; a resize
        // of the host's side sets it right.
        if (attempt % 10 == 9)
        {
            editor->setSize (860, 531);
            editor->setSize (860, 530);
        }
    }
    ASSERT_TRUE (shown.isValid());

    // Kept beside the built plug-ins for a person to look at.
    const auto picture = pluginDir.getChildFile ("host-window-" + nameOf (GetParam()) + ".png");
    picture.deleteFile();
    juce::FileOutputStream stream (picture);
    juce::PNGImageFormat().writeImageToStream (shown, stream);

    // The window's own artwork, painted by the plug-in inside the host: the
    // background's warm gradient at the top and the bottom, and the header line.
    expectColourNear (shown, 430, 2, background (2));
    expectColourNear (shown, 430, 527, background (527));
    EXPECT_NE (shown.getPixelAt (430, 84), shown.getPixelAt (430, 80)) << "no header line at y = 84";

    editor->setVisible (false);
    editor->removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& param) { return nameOf (param.param).toStdString(); });

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // A private home, so that no installed copy of the plug-in is ever found
    // in place of the one in the build tree, and no user settings are touched.
    const auto home = juce::File::createTempFile ("kasmo-host-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("LV2_PATH", pluginDir.getChildFile ("LV2").getFullPathName().toRawUTF8(), 1);

    // The window's update check reads a manifest that is not there: no network.
    setenv ("ZAVRIN_UPDATE_URL", juce::URL (home.getChildFile ("versions.json")).toString (false).toRawUTF8(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
