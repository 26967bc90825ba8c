#pragma once

#include "OfflineRenderer.h"
#include "SoundFileWriter.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

/**
    `kasmo-echo render IN OUT`: runs the echo over a sound file as a host
    bouncing a track would, and writes the result at the input's rate.

    OUT is written under a temporary name in its folder and renamed into
    place when complete; IN is only ever read, and OUT naming the same file
    as IN is refused. Failures throw CommandError.
*/
class RenderCommand
{
public:
    struct Options
    {
        juce::File input;
        juce::File output;
        /** "ID=VALUE" assignments, applied in order after the state. */
        std::vector<juce::String> assignments;
        OfflineRenderer::Settings settings;
        /** A saved state to load before the assignments. */
        std::optional<juce::File> state;
        /** Where to save the state the render used. */
        std::optional<juce::File> saveState;
        /** The output's format; none means FLAC for a ".flac" name and 24-bit WAV otherwise. */
        std::optional<SoundFileWriter::Format> format;
    };

    /** Renders; reports what was written on out and notes (clamped values,
        clipped samples) on err. */
    static void run (const Options& options, std::ostream& out, std::ostream& err);

    /** Loads a saved-state file into the processor. Throws CommandError when
        the file cannot be read or the processor does not accept it. */
    static void loadState (KasmoEchoProcessor& processor, const juce::File& file);

    /** Writes the processor's state to a file, atomically. */
    static void saveState (juce::AudioProcessor& processor, const juce::File& file);
};
