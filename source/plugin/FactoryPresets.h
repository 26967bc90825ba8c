#pragma once

#include "KasmoEchoProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace kasmo
{

/**
    The factory bank: the presets that ship beside the plug-in, as LV2 presets
    in its bundle and as VST3 preset files, and that the command line's demo
    plays. The plug-in's own program list stays a single unnamed program;
    hosts show these in their preset menus instead.

    Each preset sets every one of the fourteen parameters by the text the
    window shows for it ("420 ms", "60%", "4.5 kHz", "Tape", "On"), read
    through that parameter's own text-to-value rule, as a host reads typed
    text. The table lives in FactoryPresets.cpp.

    Nothing here runs on the audio thread: applying a preset notifies the host
    of each change, as a host's own preset load does.
*/
class FactoryPresets
{
public:
    /** How many parameters a preset sets: all of them. */
    static constexpr size_t numSettings = 14;

    /** One parameter's value in a preset: its ID and the text the window shows. */
    struct Setting
    {
        const char* parameterId;
        const char* text;
    };

    /** A named, described setting of every parameter. */
    struct Preset
    {
        /** The name hosts list, unique in the bank ignoring case. */
        const char* name;
        /** One line on what it is for. */
        const char* description;
        std::array<Setting, numSettings> settings;
    };

    /** The bank, in the order hosts list it. Built once; any thread. */
    static const std::vector<Preset>& all();

    /** The preset of that name, ignoring letter case and surrounding white
        space; null when there is none. Any thread. */
    static const Preset* find (const juce::String& name);

    /** The values (0 to 1) the preset gives the processor's parameters, in
        the order the host sees them; none for a parameter it does not set.
        Any thread but the audio thread. */
    static KasmoEchoProcessor::ParameterValues valuesFor (const Preset& preset, const juce::AudioProcessor& processor);

    /** Sets every parameter the preset names as the user would
        (KasmoEchoProcessor::applyPreset: in change gestures, notifying the
        host) and names the preset.

        @returns false when the processor lacks one of the preset's parameters
                 (the others are still set)

        Message thread, or any thread but the audio thread.
    */
    static bool applyTo (const Preset& preset, KasmoEchoProcessor& processor);

    /** The preset's settings whose values differ from the parameters'
        defaults (compared as the texts the window shows), in the preset's
        order: what a listing needs to say about it. Settings naming a
        parameter the processor lacks are left out. Any thread but the audio
        thread. */
    static std::vector<Setting> differencesFromDefaults (const Preset& preset, const juce::AudioProcessor& processor);

    /** The parameter with that ID, or null. */
    static juce::RangedAudioParameter* findParameter (const juce::AudioProcessor& processor, const juce::String& parameterId);
};

} // namespace kasmo
