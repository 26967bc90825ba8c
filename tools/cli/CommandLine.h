#pragma once

#include <ostream>

namespace kasmo::cli
{

/**
    The `kasmo-echo` program: parses its arguments, runs the command they
    name (render, demo, info, snapshot, presets, help) and turns every
    failure into one line on err and an exit code. Each command adds its own
    options and does its own work (ParsedCommand); this only dispatches.

    Exit codes: 0 done; 1 the command failed (files, formats, states);
    2 the command line is wrong (options, parameter IDs, values).
    Message thread: snapshot and demo draw with JUCE's graphics.
*/
class CommandLine
{
public:
    static int run (int argc, const char* const* argv, std::ostream& out, std::ostream& err);
};

} // namespace kasmo::cli
