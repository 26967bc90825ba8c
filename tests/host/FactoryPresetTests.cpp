// The factory presets where hosts find them beside the built plug-ins: the
// VST3 preset files, loaded into the built VST3 as a VST3 host loads them,
// and the presets of the LV2 bundle, which JUCE's LV2 hosting offers as the
// instance's programs and restores through lilv and the plug-in's state
// interface.

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace hosttest;

namespace
{
struct ExpectedValue
{
    const char* parameter;
    const char* text; // what the VST3 shows
    float natural;    // what an LV2 host sees, in the parameter's own units
    float start, end; // the parameter's range
};

struct ExpectedPreset
{
    const char* name;
    std::vector<ExpectedValue> values;
};

/** Two presets that differ from the defaults and from each other in most
    parameters: a free and a synced time, a switch, a choice each way. */
const ExpectedPreset expectedPresets[] = {
    { "Tape Runaway",
      { { "Time", "300 ms", 300.0f, 10.0f, 2000.0f },
        { "Sync", "Off", 0.0f, 0.0f, 1.0f },
        { "Feedback", "105%", 1.05f, 0.0f, 1.1f },
        { "Mix", "40%", 0.4f, 0.0f, 1.0f },
        { "Warmth", "70%", 0.7f, 0.0f, 1.0f },
        { "Character", "Tape", 1.0f, 0.0f, 3.0f },
        { "Tone", "5.0 kHz", 5000.0f, 800.0f, 18000.0f },
        { "Ping-Pong", "Off", 0.0f, 0.0f, 1.0f } } },
    { "Dub Ping-Pong",
      { { "Sync", "On", 1.0f, 0.0f, 1.0f },
        { "Division", "1/4D", 9.0f, 0.0f, 13.0f },
        { "Feedback", "95%", 0.95f, 0.0f, 1.1f },
        { "Character", "Tape", 1.0f, 0.0f, 3.0f },
        { "Tone", "2.2 kHz", 2200.0f, 800.0f, 18000.0f },
        { "Low Cut", "300 Hz", 300.0f, 20.0f, 1000.0f },
        { "Ping-Pong", "On", 1.0f, 0.0f, 1.0f },
        { "Output", "-2.0 dB", -2.0f, -24.0f, 12.0f } } },
};

/** Where the build writes the VST3 preset files, in the layout of ~/.vst3/presets. */
juce::File vst3Presets() { return pluginDir.getChildFile ("VST3/presets/Mirrowfen Audio/Kasmo Echo"); }

/** Hosts that deliver parameter changes with audio need a block to see them. */
void runOneBlock (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
    plugin.releaseResources();
}

/** Loads a .vstpreset into a hosted VST3 as a VST3 host does (through the
    SDK's preset file reader, which also checks the file's class ID): what
    JUCE's deprecated VST3PluginFormat::setStateFromVSTPresetFile does. */
bool loadVstPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct Loader : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& f) : data (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }

        const juce::MemoryBlock& data;
        bool loaded = false;
    } loader (file);

    plugin.getExtensions (loader);
    return loader.loaded;
}

/** The processor component's state in a .vstpreset, found through its chunk list. */
juce::MemoryBlock componentChunk (const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto readInt64 = [&] (size_t at) {
        juce::int64 v = 0;
        std::memcpy (&v, bytes + at, sizeof (v));
        return (size_t) v;
    };

    const auto list = readInt64 (40);
    if (file.getSize() < 48 || list + 28 > file.getSize() || std::memcmp (bytes + list + 8, "Comp", 4) != 0)
        return {};

    return { bytes + readInt64 (list + 12), readInt64 (list + 20) };
}

/** The length of the processor's own state at the start of a component
    state: the framework's binary XML container, a header of eight bytes, the
    text and its terminating zero. */
size_t processorStateSize (const juce::MemoryBlock& component)
{
    if (component.getSize() < 8)
        return component.getSize();

    return juce::jmin (component.getSize(), 8 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4) + 1);
}

/** What the VST3 wrapper puts after the processor's state (its private data). */
juce::MemoryBlock wrapperPartOf (const juce::MemoryBlock& component)
{
    const auto start = processorStateSize (component);
    return { static_cast<const char*> (component.getData()) + start, component.getSize() - start };
}

/** The parameters' IDs and values in the processor's state, in its order. */
std::vector<std::pair<juce::String, double>> parameterValuesOf (const juce::MemoryBlock& component)
{
    std::vector<std::pair<juce::String, double>> values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) processorStateSize (component)))
        for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values.emplace_back (param->getStringAttribute ("id"), param->getDoubleAttribute ("value"));
    return values;
}

/** The component state inside what JUCE's VST3 hosting saves for an instance. */
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    juce::MemoryBlock component;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
        if (const auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}
} // namespace

TEST (HostedPresets, EveryVst3PresetFileLoadsIntoTheBuiltVst3)
{
    const auto files = vst3Presets().findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    EXPECT_GE (files.size(), 12) << vst3Presets().getFullPathName();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        auto plugin = instantiate (Format::vst3);
        ASSERT_NE (plugin, nullptr);

        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        EXPECT_TRUE (loadVstPreset (*plugin, data));

        // The file holds the state the plug-in saves once it has loaded it:
        // the VST3 wrapper's framing byte for byte, and the same parameters
        // in the same order. (A value on a skewed range may move in its last
        // bits as the framework turns it into a position and back.)
        const auto saved = componentStateOf (*plugin);
        const auto fromFile = componentChunk (data);
        EXPECT_EQ (wrapperPartOf (saved), wrapperPartOf (fromFile));
        const auto savedValues = parameterValuesOf (saved);
        const auto fileValues = parameterValuesOf (fromFile);
        ASSERT_EQ (savedValues.size(), 14u);
        ASSERT_EQ (fileValues.size(), 14u);
        for (size_t i = 0; i < fileValues.size(); ++i)
        {
            EXPECT_EQ (savedValues[i].first, fileValues[i].first);
            EXPECT_NEAR (savedValues[i].second, fileValues[i].second, 1.0e-6 * std::abs (fileValues[i].second)) << fileValues[i].first;
        }
    }
}

TEST (HostedPresets, Vst3PresetFilesSetTheParametersTheyName)
{
    for (const auto& preset : expectedPresets)
    {
        SCOPED_TRACE (preset.name);
        auto plugin = instantiate (Format::vst3);
        ASSERT_NE (plugin, nullptr);

        // The file carries the host's bypass, off, as a state saved by an
        // instance in use does: loading it switches a bypassed instance on.
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (1.0f);
        runOneBlock (*plugin);

        juce::MemoryBlock data;
        ASSERT_TRUE (vst3Presets().getChildFile (juce::String (preset.name) + ".vstpreset").loadFileAsData (data));
        ASSERT_TRUE (loadVstPreset (*plugin, data));
        runOneBlock (*plugin);

        for (const auto& expected : preset.values)
        {
            auto* param = parameterNamed (*plugin, expected.parameter);
            ASSERT_NE (param, nullptr) << expected.parameter;
            EXPECT_EQ (param->getCurrentValueAsText(), expected.text) << expected.parameter;
        }
        EXPECT_LT (bypass->getValue(), 0.5f);
    }
}

TEST (HostedPresets, TheLv2BundlesPresetsRestoreThroughThePluginsState)
{
    auto plugin = instantiate (Format::lv2);
    ASSERT_NE (plugin, nullptr);

    // The bank, named, and nothing else: no blank entry for the plug-in's
    // own unnamed program.
    juce::StringArray names;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));
    EXPECT_GE (names.size(), 12);
    EXPECT_FALSE (names.contains ({})) << names.joinIntoString (", ");

    for (const auto& preset : expectedPresets)
    {
        SCOPED_TRACE (preset.name);
        const auto index = names.indexOf (preset.name);
        ASSERT_GE (index, 0) << names.joinIntoString (", ");

        plugin->setCurrentProgram (index);
        runOneBlock (*plugin);

        for (const auto& expected : preset.values)
        {
            auto* param = parameterNamed (*plugin, expected.parameter);
            ASSERT_NE (param, nullptr) << expected.parameter;
            const auto natural = expected.start + param->getValue() * (expected.end - expected.start);
            EXPECT_NEAR (natural, expected.natural, 1.0e-4f * (expected.end - expected.start)) << expected.parameter;
        }
    }
}
