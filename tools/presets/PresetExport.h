#pragma once

#include "Lv2PresetTurtle.h"

#include <juce_core/juce_core.h>

#include <vector>

/**
    Writes the factory bank where hosts look for it: as LV2 presets in the
    plug-in's bundle and as VST3 preset files. Each preset's state is the
    real processor's saved state after the preset was applied to a fresh
    instance, so hosts restore it through the plug-in's own state loading.

    Message thread (it builds processors); may allocate.
*/
class PresetExport
{
public:
    /** Each preset of the bank with the state the plug-in's LV2 build stores
        for it. */
    static std::vector<Lv2PresetTurtle::Entry> lv2Entries();

    /** Writes presets.ttl into the bundle and lists the presets in its
        manifest.ttl in place of those listed there before.
        @returns an error message, or empty on success */
    static juce::String writeLv2 (const juce::File& bundle, const juce::String& pluginUri);

    /** Writes "<preset name>.vstpreset" for each preset into the folder
        (created if missing), after removing the .vstpreset files it held,
        so that a renamed preset leaves no stale file behind.
        @returns an error message, or empty on success */
    static juce::String writeVst3 (const juce::File& folder);

    /** The file name of a preset's VST3 file: its name and ".vstpreset". */
    static juce::String vst3FileName (const juce::String& presetName);
};
