#pragma once

#include <ostream>

/**
    `kasmo-echo presets`: the factory bank as hosts list it, each preset with
    its one line and the values it sets that differ from a fresh instance,
    written as `render --preset` and `--set` read them.
*/
class PresetsCommand
{
public:
    static void run (std::ostream& out);
};
