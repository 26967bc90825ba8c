// kasmo-presets: writes the factory bank into the built plug-ins' folders.
//
//   kasmo-presets lv2 BUNDLE    presets.ttl in the LV2 bundle, listed in its manifest.ttl
//   kasmo-presets vst3 FOLDER   one .vstpreset per preset in FOLDER
//
// The build runs it after linking the LV2 and VST3 plug-ins.

#include "PresetExport.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3 || (juce::String (argv[1]) != "lv2" && juce::String (argv[1]) != "vst3"))
    {
        std::cerr << "usage: kasmo-presets lv2 BUNDLE | kasmo-presets vst3 FOLDER\n";
        return 2;
    }

    // The processors' parameter trees start timers, which want a message manager.
    const juce::ScopedJuceInitialiser_GUI juce;

    const juce::String kind (argv[1]);
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    const auto error = kind == "lv2" ? PresetExport::writeLv2 (target, JucePlugin_LV2URI) : PresetExport::writeVst3 (target);

    if (error.isNotEmpty())
    {
        std::cerr << "kasmo-presets: " << error << "\n";
        return 1;
    }

    return 0;
}
