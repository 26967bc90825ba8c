#pragma once

#include "ParsedCommand.h"
#include <memory>
#include <ostream>

namespace kasmo::cli
{

/**
    `kasmo-echo presets`: the factory bank as hosts list it, each preset with
    its one line and the values it sets that differ from a fresh instance,
    written as `render --preset` and `--set` read them; then the user's own
    presets, the folder read now, each that cannot be used with why.
*/
class PresetsCommand
{
public:
    static void run (std::ostream& out);

    /** Adds the command and its options to the program's parser; its action
        runs it with the values given. */
    static std::unique_ptr<ParsedCommand> addTo (CLI::App& program);
};

} // namespace kasmo::cli
