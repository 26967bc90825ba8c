// The factory bank as the files hosts read: VST3 preset files and the LV2
// bundle's Turtle. The files are read back here by the formats' own rules,
// independently of the code that writes them.

#include "FactoryPresets.h"
#include "KasmoEchoProcessor.h"
#include "Lv2PresetTurtle.h"
#include "PresetExport.h"
#include "Vst3PresetFile.h"

#include <gtest/gtest.h>

#include <cstring>

using kasmo::FactoryPresets;

namespace
{
/** A fresh folder per test, removed afterwards. */
class PresetFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-presets-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

juce::int64 int64At (const juce::MemoryBlock& data, size_t offset)
{
    juce::int64 value = 0;
    std::memcpy (&value, static_cast<const char*> (data.getData()) + offset, sizeof (value));
    return (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
}

juce::int32 int32At (const juce::MemoryBlock& data, size_t offset)
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + offset);
}

juce::String textAt (const juce::MemoryBlock& data, size_t offset, size_t length)
{
    return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (data.getData()) + offset),
                         juce::CharPointer_UTF8 (static_cast<const char*> (data.getData()) + offset + length));
}

/** The component state of a .vstpreset, found through its chunk list as a
    VST3 host finds it; empty (with a failure recorded) when the file is not
    one of this plug-in's. */
juce::MemoryBlock componentChunk (const juce::MemoryBlock& file)
{
    constexpr size_t header = 48, listEntry = 4 + 8 + 8;
    if (file.getSize() < header + 8 + listEntry)
    {
        ADD_FAILURE() << "only " << file.getSize() << " bytes";
        return {};
    }

    EXPECT_EQ (textAt (file, 0, 4), "VST3");
    EXPECT_EQ (int32At (file, 4), 1) << "format version";
    EXPECT_EQ (textAt (file, 8, 32), "ABCDEF019182FAEB4D7277664B736D6F") << "the VST3 build's component class";

    const auto listOffset = (size_t) int64At (file, 40);
    EXPECT_EQ (listOffset + 8 + listEntry, file.getSize()) << "the chunk list ends the file";
    if (listOffset + 8 + listEntry > file.getSize())
        return {};

    EXPECT_EQ (textAt (file, listOffset, 4), "List");
    EXPECT_EQ (int32At (file, listOffset + 4), 1) << "entries";
    EXPECT_EQ (textAt (file, listOffset + 8, 4), "Comp");

    const auto offset = (size_t) int64At (file, listOffset + 12);
    const auto size = (size_t) int64At (file, listOffset + 20);
    EXPECT_EQ (offset, header);
    EXPECT_EQ (offset + size, listOffset) << "the state fills the space between header and list";
    if (offset + size > file.getSize())
        return {};

    return { static_cast<const char*> (file.getData()) + offset, size };
}

/** The processor's own state inside a VST3 component state, with the
    framework's private data taken off its end as the VST3 build reads it;
    the host bypass it holds must be off. */
juce::MemoryBlock processorStateOf (const juce::MemoryBlock& component)
{
    const juce::String identifier ("JUCEPrivateData");
    const auto idLength = (size_t) identifier.length();
    if (component.getSize() < idLength + 16 || textAt (component, component.getSize() - idLength, idLength) != identifier)
    {
        ADD_FAILURE() << "no private data at the end of the component state";
        return component;
    }

    const auto privateSize = (size_t) int64At (component, component.getSize() - idLength - 8);
    const auto privateStart = component.getSize() - idLength - 8 - privateSize;
    const auto privateData = juce::ValueTree::readFromData (static_cast<const char*> (component.getData()) + privateStart, privateSize);
    EXPECT_EQ (privateData.getType().toString(), identifier);
    EXPECT_FALSE ((bool) privateData.getProperty ("Bypass", true));

    const auto stateSize = privateStart - 8;
    EXPECT_EQ (int64At (component, stateSize), 0) << "eight zero bytes end the processor's state";
    return { component.getData(), stateSize };
}

/** Loads a state block into a fresh processor and checks that every
    parameter shows the preset's text. */
void expectStateHoldsPreset (const juce::MemoryBlock& state, const FactoryPresets::Preset& preset)
{
    KasmoEchoProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& setting : preset.settings)
        EXPECT_EQ (processor.apvts.getParameter (setting.parameterId)->getCurrentValueAsText(), juce::String (setting.text))
            << preset.name << ": " << setting.parameterId;
}

/** The manifest.ttl that the framework writes for the plug-in: the plug-in,
    its window, and its one unnamed program as a preset. */
const char* const frameworkManifest =
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
    "\n"
    "<https://example.com/echo>\n"
    "\ta lv2:Plugin ;\n"
    "\tlv2:binary <libEcho.so> ;\n"
    "\trdfs:seeAlso <dsp.ttl> .\n"
    "\n"
    "<https://example.com/echo:UI>\n"
    "\ta ui:X11UI ;\n"
    "\tlv2:binary <libEcho.so> ;\n"
    "\trdfs:seeAlso <ui.ttl> .\n"
    "\n"
    "<https://example.com/echo:preset1>\n"
    "\ta pset:Preset ;\n"
    "\tlv2:appliesTo <https://example.com/echo> ;\n"
    "\trdfs:label \"\" ;\n"
    "\tstate:state [ <https://example.com/echo:Program> \"0\"^^xsd:int ; ] .\n"
    "\n";
} // namespace

TEST_F (PresetFolder, EachVst3FileCarriesItsPresetForTheVst3Build)
{
    // A preset renamed since the last build leaves no file behind; other files stay.
    folder.getChildFile ("Old Name.vstpreset").replaceWithText ("old");
    folder.getChildFile ("notes.txt").replaceWithText ("mine");

    ASSERT_EQ (PresetExport::writeVst3 (folder), "");

    const auto& bank = FactoryPresets::all();
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset").size(), (int) bank.size());
    EXPECT_TRUE (folder.getChildFile ("notes.txt").existsAsFile());

    for (const auto& preset : bank)
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (folder.getChildFile (juce::String (preset.name) + ".vstpreset").loadFileAsData (file));
        expectStateHoldsPreset (processorStateOf (componentChunk (file)), preset);
    }
}

TEST (Vst3PresetFile, HoldsTheStateTheVst3BuildSavesAndNothingElse)
{
    // A state that is not a processor's comes back byte for byte.
    const juce::MemoryBlock state ("abc\0def", 7);
    const auto file = Vst3PresetFile::create (state);
    EXPECT_EQ (file.getSize(), 48u + 7u + 28u);
    EXPECT_EQ (componentChunk (file), state);

    // The processor's part of the component state is its saved state as is.
    KasmoEchoProcessor processor;
    FactoryPresets::applyTo (*FactoryPresets::find ("Dub Ping-Pong"), processor);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (processorStateOf (Vst3PresetFile::componentState (processor)), saved);
}

TEST (Lv2PresetTurtle, EachPresetsStateRestoresItThroughTheStateProperty)
{
    const auto entries = PresetExport::lv2Entries();
    const auto& bank = FactoryPresets::all();
    ASSERT_EQ (entries.size(), bank.size());

    const auto turtle = Lv2PresetTurtle::presetsFile ("https://example.com/echo", entries);

    for (size_t i = 0; i < bank.size(); ++i)
    {
        SCOPED_TRACE (bank[i].name);
        EXPECT_EQ (entries[i].name, bank[i].name);

        // As the LV2 build reads the string it stored: the framework's base 64.
        juce::MemoryBlock state;
        ASSERT_TRUE (state.fromBase64Encoding (entries[i].stateString));
        expectStateHoldsPreset (state, bank[i]);

        const auto uri = Lv2PresetTurtle::presetUri ("https://example.com/echo", bank[i].name);
        const auto statement = turtle.fromFirstOccurrenceOf ("\n<" + uri + ">\n", false, false).upToFirstOccurrenceOf ("] .\n", false, false);
        EXPECT_TRUE (statement.contains ("\ta pset:Preset ;\n\tlv2:appliesTo <https://example.com/echo> ;\n")) << statement;
        EXPECT_TRUE (statement.contains ("\trdfs:label \"" + entries[i].name + "\" ;\n")) << statement;
        EXPECT_TRUE (statement.contains ("\trdfs:comment \"" + entries[i].description + "\" ;\n")) << statement;
        EXPECT_TRUE (statement.contains ("\t\t<https://example.com/echo:StateString> \"" + entries[i].stateString + "\"\n")) << statement;
    }
}

TEST (Lv2PresetTurtle, TheManifestListsTheBankInPlaceOfTheUnnamedProgram)
{
    const std::vector<Lv2PresetTurtle::Entry> entries { { "Tape Echo", "worn", "1.x" }, { "Dub Ping-Pong", "dark", "2.y" } };
    const auto manifest = Lv2PresetTurtle::manifestWithPresets (frameworkManifest, "https://example.com/echo", entries);

    EXPECT_FALSE (manifest.contains ("preset1")) << manifest;
    EXPECT_FALSE (manifest.contains (":Program>")) << manifest;
    EXPECT_TRUE (manifest.startsWith (juce::String (frameworkManifest).upToFirstOccurrenceOf ("<https://example.com/echo:preset1>", false, false).trimEnd()));
    EXPECT_TRUE (manifest.endsWith ("\n<https://example.com/echo:preset-tape-echo>\n"
                                    "\ta pset:Preset ;\n"
                                    "\tlv2:appliesTo <https://example.com/echo> ;\n"
                                    "\trdfs:label \"Tape Echo\" ;\n"
                                    "\trdfs:seeAlso <presets.ttl> .\n"
                                    "\n<https://example.com/echo:preset-dub-ping-pong>\n"
                                    "\ta pset:Preset ;\n"
                                    "\tlv2:appliesTo <https://example.com/echo> ;\n"
                                    "\trdfs:label \"Dub Ping-Pong\" ;\n"
                                    "\trdfs:seeAlso <presets.ttl> .\n"))
        << manifest;

    // The build may run twice over the same bundle.
    EXPECT_EQ (Lv2PresetTurtle::manifestWithPresets (manifest, "https://example.com/echo", entries), manifest);
}

TEST (Lv2PresetTurtle, PresetUrisAreTheNamesInLowerCaseJoinedByHyphens)
{
    const std::pair<const char*, const char*> cases[] = { { "Dub Ping-Pong", "dub-ping-pong" },
                                                          { "BBD Chorus", "bbd-chorus" },
                                                          { "  Odd -- name!! ", "odd-name" },
                                                          { "Drive 80%", "drive-80" } };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ (Lv2PresetTurtle::presetUri ("urn:x", name), juce::String ("urn:x:preset-") + slug) << name;

    // Distinct in the bank, whose names differ in more than case and punctuation.
    juce::StringArray uris;
    for (const auto& preset : FactoryPresets::all())
        uris.addIfNotAlreadyThere (Lv2PresetTurtle::presetUri ("urn:x", preset.name));
    EXPECT_EQ (uris.size(), (int) FactoryPresets::all().size());
}

TEST (Lv2PresetTurtle, QuotesTextAsATurtleString)
{
    EXPECT_EQ (Lv2PresetTurtle::quoted ("plain"), "\"plain\"");
    EXPECT_EQ (Lv2PresetTurtle::quoted ("a \"b\" \\ c\nd"), "\"a \\\"b\\\" \\\\ c\\nd\"");
}
