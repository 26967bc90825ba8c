#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <sys/types.h>

/** A JACK server and a timebase master of the tests' own, from Debian's jackd2. */
namespace jacktest
{

/** Whether jackd, jack_wait and jack_transport are on the path. */
bool isInstalled();

/**
    A JACK server on the dummy driver, under one of a few names kept for the
    tests that no running server has, started one at a time across test
    processes (JACK's registry of servers is the machine's), stopped (SIGTERM, so that it cleans up
    after itself) when the object goes.
*/
class DummyServer
{
public:
    DummyServer();
    /** A server under a given name, such as that of one stopped before. */
    explicit DummyServer (juce::String serverName);
    ~DummyServer();

    /** Whether it answered within ten seconds of its start. */
    bool isRunning() const noexcept { return running; }
    const juce::String& getName() const noexcept { return name; }

    /** Stops the server and waits for it to end. */
    void stop();

private:
    /** Starts jackd under a name and waits for it to answer, clearing a
        registry that has no place left when no server runs. */
    void start (juce::String serverName);
    void spawn (const juce::String& serverName);

    juce::String name;
    pid_t pid = -1;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (DummyServer)
};

/**
    jack_transport as the timebase master of a server, its transport rolling
    at a tempo, until the object goes.
*/
class TimebaseMaster
{
public:
    TimebaseMaster (const juce::String& serverName, double bpm);
    ~TimebaseMaster();

private:
    std::FILE* commands = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TimebaseMaster)
};

/** Calls read every 50 ms until it gives what is wanted or ten seconds pass;
    its last answer. */
template <typename Read, typename Wanted>
auto pollUntil (Read read, Wanted wanted)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    auto answer = read();

    while (! wanted (answer) && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::Thread::sleep (50);
        answer = read();
    }

    return answer;
}

} // namespace jacktest
