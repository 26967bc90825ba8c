/*
 * Loads a file into memory under a size limit, and stores one through a temporary file that takes
 * the target's place last. Loading turns on one variable: it starts as contents, and the first
 * failure changes it, which ends the loop and empties the buffer. Storing returns a message at the
 * first step that fails.
 */
#include "zavrin/WholeFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrin
{

WholeFile::Found WholeFile::read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& into)
{
    into.reset();
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist at that name
    // either.
    if (descriptor < 0)
        return errno == ENOENT || errno == ENOTDIR ? Found::nothing : Found::unreadable;

    struct stat status
    {
    };

    auto found = Found::contents;

    // Asking the open descriptor rather than the path ties these checks to the very file that is
    // read, even if the name is given to another meanwhile.
    if (::fstat (descriptor, &status) != 0)
        found = Found::unreadable;
    else if (! S_ISREG (status.st_mode))
        found = Found::notAFile;
    else if (status.st_size > maxBytes)
        found = Found::tooLarge;

    while (found == Found::contents)
    {
        char chunk[8192];
        const auto got = ::read (descriptor, chunk, sizeof (chunk));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            found = Found::unreadable;

        // Zero is the end of the file and leaves the result at contents, so an empty file succeeds
        // with an empty block.
        if (got <= 0)
            break;

        into.append (chunk, static_cast<size_t> (got));

        // A file that grows while it is read is read no further than the limit.
        if (static_cast<juce::int64> (into.getSize()) > maxBytes)
            found = Found::tooLarge;
    }

    ::close (descriptor);

    if (found != Found::contents)
        into.reset();

    return found;
}

juce::Result WholeFile::replace (const juce::File& file, const void* data, size_t size)
{
    // Renaming onto a link would replace the link itself, so the work moves to its target, and the
    // temporary file goes into the target's folder.
    const auto target = file.isSymbolicLink() ? file.getLinkedTarget() : file;
    const auto folder = target.getParentDirectory();
    const auto made = folder.createDirectory();

    if (made.failed())
        return juce::Result::fail ("cannot make the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());
        const auto written = ! out.failedToOpen() && out.write (data, size);
        // Flushing brings out errors of buffered data before the status is checked; the block then
        // closes the stream before the rename.
        out.flush();

        if (! written || out.getStatus().failed())
            return juce::Result::fail ("cannot write into " + folder.getFullPathName() + ": " + out.getStatus().getErrorMessage());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + target.getFullPathName());

    return juce::Result::ok();
}

} // namespace zavrin
