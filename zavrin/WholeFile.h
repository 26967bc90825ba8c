#pragma once

#include <juce_core/juce_core.h>

namespace zavrin
{

/**
    A small file read or written whole, as the maker's plug-ins keep what
    they remember for a user (settings, presets).

    Reading treats the file as outside input: it is opened without waiting
    (a named pipe with no writer would block a read for ever), read only when
    it is a regular file, and only up to a limit. Writing writes the whole
    file under a hidden temporary name beside it and renames it into place,
    so that a reader, or another process writing at the same time, sees one
    whole file or the other; a symbolic link is followed and its target
    replaced.

    Any thread; no state.
*/
struct WholeFile
{
    /** What reading found. */
    enum class Found
    {
        contents,  ///< a regular file, read whole
        nothing,   ///< nothing at that name
        notAFile,  ///< a folder, a pipe, a device
        tooLarge,  ///< a regular file larger than the limit
        unreadable ///< it could not be opened or read (permissions, I/O)
    };

    /** Reads the file into `into` when it is a regular file of at most maxBytes. */
    static Found read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& into);

    /** Replaces the file's contents whole, making its folder if needed;
        the result's message says why not, in a sentence for the user. */
    static juce::Result replace (const juce::File& file, const void* data, size_t size);
};

} // namespace zavrin
