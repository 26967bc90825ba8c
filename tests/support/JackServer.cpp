#include "JackServer.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jacktest
{
namespace
{
bool onPath (const char* program)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (program).existsAsFile())
            return true;

    return false;
}

/** Runs a program with no shell; its standard output, or nothing when it
    cannot run. */
juce::String outputOf (const juce::StringArray& command)
{
    juce::ChildProcess child;

    if (! child.start (command, juce::ChildProcess::wantStdOut) || ! child.waitForProcessToFinish (12000))
        return {};

    return child.readAllProcessOutput();
}

bool answers (const juce::String& serverName)
{
    return outputOf ({ "jack_wait", "-s", serverName, "-c" }).trim() == "running";
}

/** Whether any JACK server of any name runs on this machine. */
bool anyServerRuns()
{
    for (const auto& process : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! process.getFileName().containsOnly ("0123456789"))
            continue;

        const auto command = process.getChildFile ("comm").loadFileAsString().trim();

        if (command == "jackd" || command == "jackdbus")
            return true;
    }

    return false;
}

/**
    JACK keeps one registry of servers for the whole machine, with eight
    places, and a server that was killed keeps its place until a server of
    the same name starts. So the tests' servers are started one at a time,
    across test processes (a lock file), and take their names from a few
    that are used again.
*/
class StartLock
{
public:
    StartLock()
        : descriptor (::open ((juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/kasmo-jack-start.lock").toRawUTF8(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (descriptor >= 0)
            ::flock (descriptor, LOCK_EX);
    }

    ~StartLock()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

private:
    int descriptor;
    JUCE_DECLARE_NON_COPYABLE (StartLock)
};

constexpr int namesInUse = 4;
} // namespace

bool isInstalled()
{
    return onPath ("jackd") && onPath ("jack_wait") && onPath ("jack_transport");
}

DummyServer::DummyServer()
{
    const StartLock one;

    for (int i = 0; i < namesInUse && ! running; ++i)
        if (const auto candidate = "kasmo-test-" + juce::String (i); ! answers (candidate))
            start (candidate);
}

DummyServer::DummyServer (juce::String serverName)
{
    const StartLock one;
    start (std::move (serverName));
}

void DummyServer::start (juce::String serverName)
{
    spawn (serverName);

    // A registry full of places left by servers killed before: with no
    // server running at all, every place is left over, and a fresh registry
    // is what JACK itself would start from. (A process that has used JACK
    // keeps the registry it knew, so this is the last resort only.)
    if (! running)
        stop();

    if (! running && ! anyServerRuns())
    {
        ::shm_unlink ("/jack-shm-registry");
        spawn (serverName);
    }
}

void DummyServer::spawn (const juce::String& serverName)
{
    stop();
    name = serverName;
    const char* const arguments[] = { "jackd", "-n", name.toRawUTF8(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256", nullptr };

    // No device to reserve over D-Bus: the dummy driver has none.
    std::vector<const char*> environment { "JACK_NO_AUDIO_RESERVATION=1" };
    for (auto** variable = environ; *variable != nullptr; ++variable)
        environment.push_back (*variable);
    environment.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    if (posix_spawnp (&pid, "jackd", &actions, nullptr, const_cast<char* const*> (arguments), const_cast<char* const*> (environment.data())) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);

    if (pid <= 0)
        return;

    // Until it answers, or ends (a name taken, no place in the registry).
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! running && juce::Time::getMillisecondCounter() < deadline)
    {
        int status = 0;

        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return;
        }

        running = answers (name);

        if (! running)
            juce::Thread::sleep (50);
    }
}

DummyServer::~DummyServer() { stop(); }

void DummyServer::stop()
{
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        int status = 0;
        waitpid (pid, &status, 0);
    }

    pid = -1;
    running = false;
}

TimebaseMaster::TimebaseMaster (const juce::String& serverName, double bpm)
{
    const auto command = "JACK_DEFAULT_SERVER=" + serverName.quoted ('\'') + " jack_transport > /dev/null 2>&1";
    commands = popen (command.toRawUTF8(), "w");

    if (commands != nullptr)
    {
        std::fprintf (commands, "master\ntempo %g\nplay\n", bpm);
        std::fflush (commands);
    }
}

TimebaseMaster::~TimebaseMaster()
{
    if (commands == nullptr)
        return;

    // It may have ended with its server: a write then fails, and must not
    // end the tests with SIGPIPE.
    const auto previous = std::signal (SIGPIPE, SIG_IGN);
    std::fputs ("quit\n", commands);
    pclose (commands);
    std::signal (SIGPIPE, previous);
}

} // namespace jacktest
