#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    The factory presets of the LV2 bundle, in Turtle.

    Each preset is a pset:Preset of the plug-in whose state holds the
    plug-in's saved state under the property its LV2 build saves and restores
    it by (`<plug-in URI>:StateString`, the state block in the framework's
    base-64 text), so that a host restores a preset through the plug-in's
    state interface, exactly as it restores a state it saved itself.

    The manifest lists every preset with its label (hosts build their preset
    menus from it without loading more) and points to presets.ttl, which
    holds the description and the state.

    May allocate; any thread but the audio thread.
*/
class Lv2PresetTurtle
{
public:
    /** What the bundle says about one preset. */
    struct Entry
    {
        juce::String name;
        juce::String description;
        /** The plug-in's saved state for the preset, as its LV2 build stores it. */
        juce::String stateString;
    };

    /** The file beside manifest.ttl that holds the presets' states. */
    static constexpr const char* presetsFileName = "presets.ttl";

    /** The preset's URI under the plug-in's: "<plug-in URI>:preset-" and the
        name in lower case, words joined by hyphens ("Dub Ping-Pong" gives
        ":preset-dub-ping-pong"). */
    static juce::String presetUri (const juce::String& pluginUri, const juce::String& name);

    /** The text of presets.ttl. */
    static juce::String presetsFile (const juce::String& pluginUri, const std::vector<Entry>& entries);

    /** The manifest with every preset it listed so far taken out (the
        framework lists the plug-in's one unnamed program as a preset with an
        empty label) and the given presets listed at its end. Applying it to
        its own result changes nothing. */
    static juce::String manifestWithPresets (const juce::String& manifest, const juce::String& pluginUri, const std::vector<Entry>& entries);

    /** A Turtle string literal: the text in double quotes, with quotes,
        backslashes and line breaks escaped. */
    static juce::String quoted (const juce::String& text);
};
