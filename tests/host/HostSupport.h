#pragma once

// Loading the built VST3 and LV2 bundles as a host does: shared by the host tests.

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>

namespace hosttest
{
enum class Format
{
    vst3,
    lv2
};

juce::String nameOf (Format f);

void PrintTo (Format f, std::ostream* os);

/** Where the build tree keeps the plug-ins. */
extern const juce::File pluginDir;

juce::AudioPluginFormat& formatFor (Format f);

/** The built plug-in's description; an empty one when it cannot be found.
    Only the build tree is searched, never an installed copy. */
juce::PluginDescription describe (Format f);

/** A new instance of the built plug-in, or null (a test failure is recorded). */
std::unique_ptr<juce::AudioPluginInstance> instantiate (Format f, double sampleRate = 48000.0, int blockSize = 512);

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name);

/** What the X server shows in a screen rectangle: the pixels a user would see,
    including those of the plug-in's own embedded window. */
juce::Image grabScreen (juce::Rectangle<int> area);
} // namespace hosttest
