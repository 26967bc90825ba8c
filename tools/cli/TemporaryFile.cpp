/*
 * Makes temporary files that have no name and moves bytes between descriptors with plain POSIX
 * calls. Both loops retry a call that a signal interrupted, and report other failures through
 * errno.
 */
#include "TemporaryFile.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kasmo::cli
{

int TemporaryFile::openUnnamed()
{
    const auto* folder = std::getenv ("TMPDIR");
    const std::string where = folder != nullptr && *folder != 0 ? folder : "/tmp";

#ifdef O_TMPFILE
    // Where this fails, for instance on a file system without support for it, control falls
    // through to the named file below.
    const auto unnamed = ::open (where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

    if (unnamed >= 0)
        return unnamed;
#endif

    // File systems without unnamed files: a named one, unlinked at once.
    auto pattern = where + "/kasmo-echo-XXXXXX";
    const auto named = ::mkostemp (pattern.data(), O_CLOEXEC);

    // The open descriptor keeps the file's data alive after its name is gone.
    if (named >= 0)
        ::unlink (pattern.c_str());

    return named;
}

bool TemporaryFile::writeAll (int descriptor, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto n = ::write (descriptor, bytes, size);

        if (n < 0 && errno == EINTR)
            continue;

        // A write of nothing sets no errno, so one is set here for the caller to report.
        if (n == 0)
            errno = ENOSPC;

        if (n <= 0)
            return false;

        bytes += n;
        size -= static_cast<std::size_t> (n);
    }

    return true;
}

bool TemporaryFile::copyAll (int from, int to)
{
    std::vector<char> buffer (1 << 20);

    for (off_t offset = 0;;)
    {
        // Reading at an explicit offset ignores the descriptor's own position and leaves it alone,
        // so a file just written is copied from its start without a seek. The source must be
        // seekable.
        const auto got = ::pread (from, buffer.data(), buffer.size(), offset);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return false;

        if (got == 0)
            return true;

        if (! writeAll (to, buffer.data(), static_cast<std::size_t> (got)))
            return false;

        offset += got;
    }
}

} // namespace kasmo::cli
