#include "JackServer.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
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

juce::String freshName()
{
    static std::atomic<int> counter { 0 };
    return "kasmo-test-" + juce::String ((int) getpid()) + "-" + juce::String (++counter);
}
} // namespace

bool isInstalled()
{
    return onPath ("jackd") && onPath ("jack_wait") && onPath ("jack_transport");
}

DummyServer::DummyServer()
    : DummyServer (freshName())
{
}

DummyServer::DummyServer (juce::String serverName)
    : name (std::move (serverName))
{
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

    juce::ChildProcess wait;
    running = wait.start (juce::StringArray { "jack_wait", "-s", name, "-w", "-t", "10" }, 0)
              && wait.waitForProcessToFinish (12000) && wait.getExitCode() == 0;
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
