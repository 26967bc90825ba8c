#pragma once

#include "OwnedDescriptor.h"
#include "PendingFile.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kasmo::cli
{

/**
    Where a command's output goes, handled as sox handles it.

    - A regular file, or a name that does not exist yet, is written under a
      temporary name in its folder and renamed into place when complete
      (PendingFile): a failed or interrupted command leaves it as it was. It
      keeps its mode; a new file gets the usual one.
    - A symbolic link is followed: its target is replaced in the target's own
      folder, and the link stays.
    - Anything else that exists (a device such as /dev/null, a named pipe) is
      written straight through, never renamed over or replaced; so is
      standard output, named "-". The whole file is made first in an unnamed
      temporary file, since sound files are finished at their start, and then
      copied through in order.
    - A folder is refused, as is standard output on a terminal.

    Throws CommandError (with the system's reason) when the output cannot be
    opened or completed. Use it on one thread.
*/
class OutputFile
{
public:
    /** The name that stands for standard output. */
    static constexpr const char* standardOutput = "-";

    /** @param path  a file's path, or "-" for standard output */
    explicit OutputFile (const juce::String& path);
    ~OutputFile();

    /** A seekable descriptor, empty, to write the whole file into. */
    int getFileDescriptor() const noexcept;

    /** The output as the user named it, or "standard output". */
    const juce::String& getName() const noexcept { return name; }

    /** Completes the output: renames it into place, or copies it through. */
    void commit();

    /** Where a name leads when its links are followed; the name itself when
        it is no link. Throws CommandError for a loop of links. */
    static juce::String followLinks (const juce::String& path);

    /** Where writing to a path would land, found without writing anything:
        the path with its links followed and its folder's too, so that two
        names of one place give one answer. Throws CommandError when the
        output could not be written there: a folder, a folder that does not
        exist or is not writable, a device or pipe that is not writable, a
        loop of links. */
    static juce::String whereItLands (const juce::String& path);

private:
    juce::String name;
    std::unique_ptr<PendingFile> pending;
    // Members that close themselves: a constructor that throws after opening
    // the device or pipe leaves nothing open.
    OwnedDescriptor spool;
    OwnedDescriptor ownedTarget;
    int target = -1;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

} // namespace kasmo::cli
