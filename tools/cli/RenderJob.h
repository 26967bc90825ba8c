#pragma once

#include "RenderCommand.h"

#include <vector>

namespace kasmo::cli
{

/** Where one input of a render goes, and in which format. */
struct RenderJob
{
    juce::String input;
    /** A path, or "-" for standard output. */
    juce::String output;
    SoundFormat::Kind format;

    /** The renders the options ask for: one input to OUT, or each input into
        the output folder under its own name, with the extension of the format
        written. Throws CommandError for an output whose format cannot be
        told or disagrees with --format, standard input with --out-dir, and
        two inputs that would land on one name. */
    static std::vector<RenderJob> plan (const RenderCommand::Options& options);

    /** Checks every file the command will write before anything is read or
        written: each can be written where it lands, none is an input, and no
        two land in one place (also through links). Throws CommandError. */
    static void checkWrites (const std::vector<RenderJob>& jobs, const RenderCommand::Options& options);
};

} // namespace kasmo::cli
