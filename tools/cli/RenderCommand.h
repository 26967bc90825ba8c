#pragma once

#include "FactoryPresets.h"
#include "OfflineRenderer.h"
#include "ParsedCommand.h"
#include "SoundFileWriter.h"
#include "SoundFormat.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kasmo::cli
{

/**
    `kasmo-echo render IN OUT` and `render IN... --out-dir DIR`: runs the echo
    over sound files as a host bouncing a track would, and writes each result
    at its input's rate.

    Each output is complete or untouched (see OutputFile); an input is only
    ever read, and an output naming the same file as an input is refused.
    Several inputs render side by side, one per processor core; one that
    fails does not stop the others. Failures throw CommandError.
*/
class RenderCommand
{
public:
    struct Options
    {
        /** Paths, or "-" for standard input (alone). */
        std::vector<juce::String> inputs;
        /** A path, or "-" for standard output; empty with outputFolder. */
        juce::String output;
        /** Where several inputs go, each under its own name. */
        std::optional<juce::File> outputFolder;
        /** The preset to start from, before the assignments: a factory
            preset, else one of the user's own (the factory one wins when
            both have the name); never together with a state. */
        std::optional<juce::String> preset;
        /** "ID=VALUE" assignments, applied in order after the preset or the state. */
        std::vector<juce::String> assignments;
        OfflineRenderer::Settings settings;
        /** A saved state to load before the assignments. */
        std::optional<juce::File> state;
        /** Where to save the state the render used. */
        std::optional<juce::File> saveState;
        /** A name to save the render's settings under, as one of the user's
            presets. */
        std::optional<juce::String> savePreset;
        /** The outputs' format; none means the one each name's extension stands for. */
        std::optional<SoundFormat::Kind> format;
        /** The lossy formats' quality, 0 to 10; none means the default. */
        std::optional<double> quality;
        /** No summaries and no progress bar; warnings about what is written,
            and errors, still show. */
        bool quiet = false;
    };

    /** Checks everything it will write and every setting, then renders;
        reports what was written on out (on err when the sound goes to
        standard output) and warnings on err, among them each setting given
        that cannot act in this render. An input the echo cannot take (more
        than two channels, no audio, a rate outside the engine's) is refused
        before anything is written for it. Creates the output folder when it
        is missing, before the first output is written into it. */
    static void run (const Options& options, std::ostream& out, std::ostream& err);

    /** Adds the command and its options to the program's parser; its action
        runs it with the values given. */
    static std::unique_ptr<ParsedCommand> addTo (CLI::App& program);

    /** Writes the processor's state to a file, as any output is written. */
    static void saveState (juce::AudioProcessor& processor, const juce::File& file);
};

} // namespace kasmo::cli
