/*
 * Gives a command a descriptor to write to and delivers the result to its destination only on
 * commit. A regular or new file goes through a PendingFile; standard output, a device or a pipe
 * gets an unnamed temporary file, the spool, which commit copies across. Exactly one of pending
 * and spool is in use once construction succeeds, and getFileDescriptor and commit both choose by
 * whether pending is set. Links are followed first, so these choices rest on what a path finally
 * points to.
 */
#include "OutputFile.h"

#include "CommandError.h"
#include "TemporaryFile.h"
#include "zavrin/TextFromBytes.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kasmo::cli
{
namespace
{
/** As many links as the system itself follows before it gives up. */
constexpr int maxLinks = 40;

[[noreturn]] void cannotWrite (const juce::String& name, int error, int exitCode = CommandError::failure)
{
    throw CommandError (("cannot write " + name + ": " + juce::String (std::strerror (error))).toStdString(), exitCode);
}
} // namespace

juce::String OutputFile::followLinks (const juce::String& path)
{
    auto current = path;

    for (int hop = 0; hop < maxLinks; ++hop)
    {
        char target[PATH_MAX];
        // readlink adds no terminating zero, so the returned length bounds the text. It fails on
        // anything that is not a link, a missing file included, and that ends the chain.
        const auto length = ::readlink (current.toRawUTF8(), target, sizeof (target) - 1);

        if (length < 0)
            return current;

        const auto next = zavrin::textFromBytes (target, static_cast<size_t> (length));

        // A relative target is relative to the link's own folder.
        current = next.startsWithChar ('/') ? next : juce::File (current).getParentDirectory().getChildFile (next).getFullPathName();
    }

    cannotWrite (path, ELOOP);
}

juce::String OutputFile::whereItLands (const juce::String& path)
{
    const auto destination = followLinks (path);
    struct stat status
    {
    };

    if (::stat (destination.toRawUTF8(), &status) == 0 && ! S_ISREG (status.st_mode))
    {
        if (S_ISDIR (status.st_mode))
            throw CommandError ((path + " is a folder").toStdString());

        if (::access (destination.toRawUTF8(), W_OK) != 0)
            cannotWrite (path, errno);

        return destination;
    }

    const auto file = juce::File (destination);
    const auto folder = file.getParentDirectory();
    char resolved[PATH_MAX];

    // The folder is resolved instead of the file, which may not exist yet; the file's own name is
    // put back at the end.
    if (! folder.isDirectory() || ::realpath (folder.getFullPathName().toRawUTF8(), resolved) == nullptr)
        throw CommandError (("cannot write " + path + ": the folder " + folder.getFullPathName() + " does not exist").toStdString());

    // Creating a file in a folder takes both write and search permission on it.
    if (::access (resolved, W_OK | X_OK) != 0)
        throw CommandError (("cannot write " + path + ": the folder " + folder.getFullPathName() + " is not writable ("
                             + juce::String (std::strerror (errno)) + ")")
                                .toStdString());

    return juce::File (zavrin::textFromBytes (resolved)).getChildFile (file.getFileName()).getFullPathName();
}

OutputFile::OutputFile (const juce::String& path)
    : name (path == standardOutput ? juce::String ("standard output") : path)
{
    if (path == standardOutput)
    {
        if (::isatty (STDOUT_FILENO))
            throw CommandError ("standard output is a terminal: send it to a file or a program (> out.wav, | aplay)", CommandError::usage);

        // Standard output is not opened here, so ownedTarget is left unset and does not take
        // charge of closing it.
        target = STDOUT_FILENO;
    }
    else
    {
        const auto destination = followLinks (path);
        struct stat status
        {
        };

        // A path that stat cannot read is treated like a file yet to be made, and PendingFile is
        // given the end of the chain, not the link.
        if (::stat (destination.toRawUTF8(), &status) != 0 || S_ISREG (status.st_mode))
        {
            pending = std::make_unique<PendingFile> (juce::File (destination));
            return;
        }

        if (S_ISDIR (status.st_mode))
            throw CommandError ((path + " is a folder").toStdString());

        // A device or a pipe takes the output as it is; a pipe waits here
        // for its reader, as it would for any program.
        int opened = -1;

        // A signal can interrupt the wait for a pipe's reader; that is no failure, so the open is
        // tried again.
        do
            opened = ::open (destination.toRawUTF8(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        while (opened < 0 && errno == EINTR);

        if (opened < 0)
            cannotWrite (name, errno);

        ownedTarget = OwnedDescriptor (opened);
        target = opened;
    }

    // Until commit the output collects here, so a command that stops halfway has sent nothing to
    // the target.
    spool = OwnedDescriptor (TemporaryFile::openUnnamed());

    if (! spool.isOpen())
        cannotWrite (name, errno);
}

OutputFile::~OutputFile() = default;

int OutputFile::getFileDescriptor() const noexcept
{
    return pending != nullptr ? pending->getFileDescriptor() : spool.get();
}

void OutputFile::commit()
{
    if (pending != nullptr)
    {
        pending->commit();
        return;
    }

    if (! TemporaryFile::copyAll (spool.get(), target))
        cannotWrite (name, errno);

    target = -1;

    // Closing can report a write error that the copy did not, so its result counts as well.
    if (ownedTarget.close() != 0)
        cannotWrite (name, errno);
}

} // namespace kasmo::cli
