#pragma once

#include <cstddef>

namespace kasmo::cli
{

/**
    Unnamed temporary files, for data that must be whole before it goes
    anywhere: standard input read before a sound file can be opened on it,
    a sound file written before it is copied into a pipe or a device.

    The files live in $TMPDIR (or /tmp) with no name, so nothing is left
    behind whatever ends the process.
*/
struct TemporaryFile
{
    /** A new, empty, unnamed file open for reading and writing; -1 with
        errno set when none can be made. The caller closes it. */
    static int openUnnamed();

    /** Writes all of size bytes at the descriptor's position; false with
        errno set when that fails. */
    static bool writeAll (int descriptor, const void* data, std::size_t size);

    /** Copies the whole of a file, from its start, to another descriptor,
        written in order; false with errno set when that fails. */
    static bool copyAll (int from, int to);
};

} // namespace kasmo::cli
