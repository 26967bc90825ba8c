/*
 * Builds the Turtle text that offers a plug-in's presets to LV2 hosts, in two parts.
 * manifestWithPresets() lists each preset in the manifest and points to the presets file;
 * presetsFile() writes that file, with each preset's state. Both take the preset's address from
 * presetUri(), and it must come out the same in both for a host to get from one to the other.
 */
#include "Lv2PresetTurtle.h"

namespace
{
const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

/** The property under which the plug-in's LV2 build stores its state. */
juce::String statePropertyUri (const juce::String& pluginUri) { return pluginUri + ":StateString"; }

/** The statements of a Turtle file, each with the blank lines before it. The
    framework's manifest ends each statement with " ." at the end of a line
    and never puts one inside a string. */
juce::StringArray statements (const juce::String& turtle)
{
    juce::StringArray result;
    juce::String current;

    for (const auto& line : juce::StringArray::fromLines (turtle))
    {
        current << line << "\n";

        // A prefix line counts as a statement by itself, however it ends. Blank lines end nothing,
        // so they gather in front of the next statement.
        if (line.trimEnd().endsWith (" .") || line.trim().startsWith ("@prefix"))
        {
            result.add (current);
            current.clear();
        }
    }

    // Text after the last full stop is kept rather than lost.
    if (current.trim().isNotEmpty())
        result.add (current);

    return result;
}
} // namespace

juce::String Lv2PresetTurtle::presetUri (const juce::String& pluginUri, const juce::String& name)
{
    juce::String slug;

    // Runs of other characters become one dash, and none stands at either end. Letters outside
    // ASCII count as such characters: "Café 2!" grows to "caf-2-" and is trimmed to "caf-2". Names
    // that differ only in case or punctuation share an address, so a plug-in's presets need names
    // that differ in more.
    for (const auto c : name.toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
            slug << juce::String::charToString (c);
        else if (slug.isNotEmpty() && ! slug.endsWithChar ('-'))
            slug << "-";
    }

    return pluginUri + ":preset-" + slug.trimCharactersAtEnd ("-");
}

juce::String Lv2PresetTurtle::quoted (const juce::String& text)
{
    // Backslashes go first; done later, they would double the ones added before quotes and line
    // ends.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n").replace ("\r", "\\r") + "\"";
}

juce::String Lv2PresetTurtle::presetsFile (const juce::String& pluginUri, const std::vector<Entry>& entries)
{
    juce::String turtle (prefixes);

    for (const auto& entry : entries)
    {
        turtle << "\n<" << presetUri (pluginUri, entry.name) << ">\n"
               << "\ta pset:Preset ;\n"
               << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
               << "\trdfs:label " << quoted (entry.name) << " ;\n"
               << "\trdfs:comment " << quoted (entry.description) << " ;\n"
               << "\tstate:state [\n"
               << "\t\t<" << statePropertyUri (pluginUri) << "> " << quoted (entry.stateString) << "\n"
               << "\t] .\n";
    }

    return turtle;
}

juce::String Lv2PresetTurtle::manifestWithPresets (const juce::String& manifest, const juce::String& pluginUri, const std::vector<Entry>& entries)
{
    juce::String result;

    // Presets already listed are dropped, so a manifest that has been through here before does not
    // gain them twice. The prefix lines pass through unchanged, and none are added: the manifest
    // has to declare lv2, pset and rdfs itself.
    for (const auto& statement : statements (manifest))
        if (! statement.contains ("\ta pset:Preset"))
            result << statement;

    result = result.trimEnd() + "\n";

    for (const auto& entry : entries)
    {
        result << "\n<" << presetUri (pluginUri, entry.name) << ">\n"
               << "\ta pset:Preset ;\n"
               << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
               << "\trdfs:label " << quoted (entry.name) << " ;\n"
               << "\trdfs:seeAlso <" << presetsFileName << "> .\n";
    }

    return result;
}
