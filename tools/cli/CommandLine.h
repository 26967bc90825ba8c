#pragma once

#include <ostream>

/**
    The `kasmo-echo` program: parses its arguments, runs the subcommand they
    name (render, demo, info, snapshot) and turns every failure into one line
    on err and an exit code.

    Exit codes: 0 done; 1 the command failed (files, formats, states);
    2 the command line is wrong (options, parameter IDs, values).
    Message thread: snapshot and demo draw with JUCE's graphics.
*/
class CommandLine
{
public:
    static int run (int argc, const char* const* argv, std::ostream& out, std::ostream& err);
};
