#pragma once

#include <juce_core/juce_core.h>

namespace kasmo::cli
{

/**
    A file written under a temporary name in its destination's folder and
    renamed into place only when complete, so that the destination is either
    untouched or whole.

    The temporary file is removed when the object goes without commit() having
    been called (a failed command), and also when the process is interrupted
    or terminated (SIGINT, SIGTERM, SIGHUP): the signal handler removes every
    pending file and then lets the signal end the process as it would have.

    The new file gets the mode a new file gets (0666 less the umask); one that
    replaces a regular file keeps that file's mode, and its owner where the
    process may give it. Several pending files may exist at once, on several
    threads (up to maxPending); each one is used on one thread.
*/
class PendingFile
{
public:
    /** The most pending files at a time in one process. */
    static constexpr int maxPending = 64;

    /** Creates the temporary file next to destination, which must not be a
        link. Throws CommandError when the destination is a folder, its folder
        does not exist, or the folder is not writable. */
    explicit PendingFile (const juce::File& destination);
    ~PendingFile();

    /** The open temporary file, to write to. */
    int getFileDescriptor() const noexcept { return descriptor; }

    /** Writes all of a block of bytes. Throws CommandError when that fails. */
    void write (const void* data, size_t size);

    const juce::File& getTemporaryFile() const noexcept { return temporary; }
    const juce::File& getDestination() const noexcept { return destination; }

    /** Flushes the temporary file to disk, closes it and renames it onto the
        destination. Throws CommandError when that fails. */
    void commit();

    /** True when both name the same existing file, also through links. */
    static bool sameFile (const juce::File& a, const juce::File& b);

private:
    void discard() noexcept;

    juce::File destination;
    juce::File temporary;
    juce::MemoryBlock temporaryPath;
    int slot = -1;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

} // namespace kasmo::cli
