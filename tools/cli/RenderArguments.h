#pragma once

#include "ParsedCommand.h"
#include "RenderCommand.h"

namespace kasmo::cli
{

/**
    render's files and options as the command line gives them, and what they
    say as RenderCommand::Options: each value read and checked as it is
    turned into one.
*/
class RenderArguments
{
public:
    /** Adds render's files and options to its command. */
    explicit RenderArguments (ParsedCommand& command);

    /** The options as given, read into what the render takes. Throws
        CommandError (usage) for what cannot be read. */
    RenderCommand::Options read() const;

private:
    const CLI::App& parser;
    std::vector<std::string>& files;
    ParsedCommand::Value outDir;
    std::vector<std::string>& assignments;
    ParsedCommand::Value bpm, block, tail, preset, state, saveState, savePreset, format, quality;
    bool quiet = false;
};

} // namespace kasmo::cli
