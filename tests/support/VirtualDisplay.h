#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport
{

/** A program the test starts and stops: killed and waited for when the object goes. */
class ChildProcess
{
public:
    /** Starts argv[0] (searched on PATH) with the given extra environment
        entries ("NAME=value"); its output goes to /dev/null. */
    ChildProcess (const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
    ~ChildProcess();

    bool started() const noexcept { return pid > 0; }

    /** Waits for it to end by itself; its exit status, or -1. */
    int wait();

private:
    pid_t pid = -1;
};

/**
    A private X server (Xvfb) on a display number of its own, for tests that
    talk to a real server. DISPLAY is pointed at it while it lives.
*/
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();

    /** False when Xvfb is not installed or did not start. */
    bool isRunning() const noexcept { return number >= 0; }

    /** ":N" */
    std::string name() const { return ":" + std::to_string (number); }

    int getNumber() const noexcept { return number; }

    /** Runs a command against this display to its end (xrdb and the like),
        with text on its standard input; true when it exits with 0. */
    bool run (const std::vector<std::string>& argv, const std::string& input = {}) const;

private:
    pid_t pid = -1;
    int number = -1;
    std::string savedDisplay;
    bool hadDisplay = false;
};

} // namespace testsupport
