#pragma once

#include "ParsedCommand.h"
#include <memory>
#include <ostream>

namespace kasmo::cli
{

/**
    `kasmo-echo info`: what the plug-in is and what a host sees of it, asked
    of a real processor: identity and version, the parameters, the latency and
    tail at a sample rate, and the channel layouts it accepts.
*/
class InfoCommand
{
public:
    static void run (double sampleRate, std::ostream& out);

    /** Adds the command and its options to the program's parser; its action
        runs it with the values given. */
    static std::unique_ptr<ParsedCommand> addTo (CLI::App& program);
};

} // namespace kasmo::cli
