#include "support/VirtualDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
namespace
{
/** Spawns argv with stdin from inputFd (or /dev/null), stdout and stderr to
    /dev/null; descriptors without close-on-exec stay open in the child. */
pid_t spawn (const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment, int inputFd)
{
    std::vector<std::string> args (argv);
    std::vector<char*> argPointers;

    for (auto& a : args)
        argPointers.push_back (a.data());

    argPointers.push_back (nullptr);

    std::vector<std::string> environment (extraEnvironment);

    for (auto** e = environ; *e != nullptr; ++e)
        environment.emplace_back (*e);

    std::vector<char*> environmentPointers;

    for (auto& e : environment)
        environmentPointers.push_back (e.data());

    environmentPointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2 (&actions, inputFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;

    if (posix_spawnp (&pid, argPointers[0], &actions, nullptr, argPointers.data(), environmentPointers.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

void stop (pid_t pid)
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);
    int status = 0;
    ::waitpid (pid, &status, 0);
}
} // namespace

ChildProcess::ChildProcess (const std::vector<std::string>& argv, const std::vector<std::string>& environment)
    : pid (spawn (argv, environment, -1))
{
}

ChildProcess::~ChildProcess()
{
    stop (pid);
}

int ChildProcess::wait()
{
    if (pid <= 0)
        return -1;

    int status = 0;
    ::waitpid (pid, &status, 0);
    pid = -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

VirtualDisplay::VirtualDisplay()
{
    if (const auto* display = std::getenv ("DISPLAY"))
    {
        hadDisplay = true;
        savedDisplay = display;
    }

    // Far from :0, where the framework looks when a test process has no
    // DISPLAY: a test running beside this one must never find this server.
    // Xvfb writes the display number to the descriptor it is given (the only
    // one of the pipe's ends that it inherits) once it listens, and ends at
    // once when another server has the number. Without -noreset it would
    // forget the root window's properties (xrdb's) each time its last client
    // leaves.
    const auto firstNumber = 300 + static_cast<int> (::getpid() % 100);

    for (int candidate = firstNumber; candidate < firstNumber + 100 && number < 0; ++candidate)
    {
        if (::access (("/tmp/.X" + std::to_string (candidate) + "-lock").c_str(), F_OK) == 0)
            continue;

        int fds[2];

        if (::pipe2 (fds, O_CLOEXEC) != 0 || ::fcntl (fds[1], F_SETFD, 0) != 0)
            return;

        pid = spawn ({ "Xvfb", ":" + std::to_string (candidate), "-displayfd", std::to_string (fds[1]), "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24" }, {}, -1);
        ::close (fds[1]);

        std::string digits;
        pollfd wait { fds[0], POLLIN, 0 };

        while (pid > 0 && ::poll (&wait, 1, 10000) > 0)
        {
            char c = 0;

            if (::read (fds[0], &c, 1) != 1 || c == '\n')
                break;

            digits += c;
        }

        ::close (fds[0]);

        if (pid > 0 && ! digits.empty())
        {
            number = std::atoi (digits.c_str());
            ::setenv ("DISPLAY", name().c_str(), 1);
        }
        else
        {
            stop (pid);
            pid = -1;
        }
    }
}

VirtualDisplay::~VirtualDisplay()
{
    stop (pid);

    if (hadDisplay)
        ::setenv ("DISPLAY", savedDisplay.c_str(), 1);
    else
        ::unsetenv ("DISPLAY");
}

bool VirtualDisplay::run (const std::vector<std::string>& argv, const std::string& input) const
{
    // Neither end stays open in the child but its standard input: the
    // command sees the input's end when this side closes it.
    int fds[2];

    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    const auto child = spawn (argv, { "DISPLAY=" + name() }, fds[0]);
    ::close (fds[0]);

    if (! input.empty())
        juce::ignoreUnused (::write (fds[1], input.data(), input.size()));

    ::close (fds[1]);

    if (child <= 0)
        return false;

    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

} // namespace testsupport
