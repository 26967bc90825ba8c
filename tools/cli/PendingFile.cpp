#include "PendingFile.h"

#include "CommandError.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kasmo::cli
{
namespace
{
/** The paths the signal handler removes; null where nothing is pending. */
std::atomic<const char*> pendingPaths[PendingFile::maxPending] {};

constexpr int cleanedUpSignals[] = { SIGINT, SIGTERM, SIGHUP };

extern "C" void removePendingAndDie (int signalNumber)
{
    // Only async-signal-safe calls here: unlink, signal, raise.
    for (auto& pending : pendingPaths)
        if (const auto* path = pending.exchange (nullptr))
            ::unlink (path);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void installHandlersOnce()
{
    static const bool installed = [] {
        for (auto signalNumber : cleanedUpSignals)
        {
            struct sigaction action
            {
            };
            action.sa_handler = removePendingAndDie;
            sigemptyset (&action.sa_mask);
            ::sigaction (signalNumber, &action, nullptr);
        }

        return true;
    }();

    juce::ignoreUnused (installed);
}

/** Holds the cleaned-up signals back while it lives, so that the file on
    disk and the path the handler removes always change together. */
struct SignalsHeldBack
{
    SignalsHeldBack()
    {
        sigset_t held;
        sigemptyset (&held);

        for (auto signalNumber : cleanedUpSignals)
            sigaddset (&held, signalNumber);

        ::pthread_sigmask (SIG_BLOCK, &held, &previous);
    }

    ~SignalsHeldBack() { ::pthread_sigmask (SIG_SETMASK, &previous, nullptr); }

    sigset_t previous {};
};

/** The mode a newly created file gets: read and write for all, less the
    umask (read without changing it, which umask() alone cannot do). */
mode_t newFileMode()
{
    if (auto status = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        unsigned int mask = 0;
        auto found = false;

        while (! found && std::fgets (line, sizeof (line), status) != nullptr)
            found = std::sscanf (line, "Umask: %o", &mask) == 1;

        std::fclose (status);

        if (found)
            return static_cast<mode_t> (0666 & ~mask);
    }

    static std::mutex umaskChange;
    const std::lock_guard<std::mutex> lock (umaskChange);
    const auto mask = ::umask (0);
    ::umask (mask);
    return static_cast<mode_t> (0666 & ~mask);
}

/** Claims a free place for a pending path; -1 when all are taken. */
int claimSlot (const char* path)
{
    for (int i = 0; i < PendingFile::maxPending; ++i)
    {
        const char* none = nullptr;

        if (pendingPaths[i].compare_exchange_strong (none, path))
            return i;
    }

    return -1;
}
} // namespace

PendingFile::PendingFile (const juce::File& destinationToUse)
    : destination (destinationToUse)
{
    const auto path = destination.getFullPathName();

    if (destination.isDirectory())
        throw CommandError ((path + " is a folder").toStdString());

    const auto folder = destination.getParentDirectory();

    if (! folder.isDirectory())
        throw CommandError (("cannot write " + path + ": the folder " + folder.getFullPathName() + " does not exist").toStdString());

    installHandlersOnce();

    // A hidden name in the same folder, so that the rename stays on one file system.
    const auto pattern = folder.getChildFile ("." + destination.getFileName() + ".XXXXXX.part").getFullPathName();
    temporaryPath.replaceAll (pattern.toRawUTF8(), pattern.getNumBytesAsUTF8() + 1);

    auto* name = static_cast<char*> (temporaryPath.getData());

    {
        const SignalsHeldBack held;
        descriptor = ::mkostemps (name, static_cast<int> (std::strlen (".part")), O_CLOEXEC);

        if (descriptor >= 0)
        {
            slot = claimSlot (name);

            if (slot < 0)
            {
                ::unlink (name);
                ::close (std::exchange (descriptor, -1));
                errno = EMFILE;
            }
        }
    }

    if (descriptor < 0)
        throw CommandError (("cannot write " + path + ": " + juce::String (std::strerror (errno))).toStdString());

    temporary = juce::File (juce::String::fromUTF8 (name));

    // A file replaced keeps its mode and, where the process may give it, its owner.
    struct stat existing
    {
    };

    if (::stat (path.toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
    {
        // The owner first: a change of owner clears the set-ID bits.
        const auto owned = ::fchown (descriptor, existing.st_uid, existing.st_gid) == 0;
        ::fchmod (descriptor, existing.st_mode & (owned ? 07777 : 0777));
    }
    else
    {
        ::fchmod (descriptor, newFileMode());
    }
}

PendingFile::~PendingFile()
{
    discard();
}

void PendingFile::discard() noexcept
{
    if (slot >= 0 && pendingPaths[slot].exchange (nullptr) != nullptr)
        ::unlink (static_cast<const char*> (temporaryPath.getData()));

    if (descriptor >= 0)
        ::close (std::exchange (descriptor, -1));
}

void PendingFile::write (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto n = ::write (descriptor, bytes, size);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            throw CommandError (("cannot write " + destination.getFullPathName() + ": " + juce::String (std::strerror (errno))).toStdString());

        bytes += n;
        size -= static_cast<size_t> (n);
    }
}

void PendingFile::commit()
{
    const auto fail = [this] (const char* what) {
        const auto reason = juce::String (std::strerror (errno));
        discard();
        throw CommandError (("cannot " + juce::String (what) + " " + destination.getFullPathName() + ": " + reason).toStdString());
    };

    // On disk before it takes the destination's name, so that even a crash
    // leaves either the old file or the whole new one.
    if (::fsync (descriptor) != 0)
        fail ("write");

    if (::close (std::exchange (descriptor, -1)) != 0)
        fail ("write");

    const SignalsHeldBack held;

    if (::rename (static_cast<const char*> (temporaryPath.getData()), destination.getFullPathName().toRawUTF8()) != 0)
        fail ("write");

    pendingPaths[slot].store (nullptr);
}

bool PendingFile::sameFile (const juce::File& a, const juce::File& b)
{
    struct stat first
    {
    }, second {};

    if (::stat (a.getFullPathName().toRawUTF8(), &first) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &second) != 0)
        return false;

    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace kasmo::cli
