// JACK transport's tempo from a running server of the test's own (jackd on
// its dummy driver) with jack_transport as the timebase master.

#include "support/JackServer.h"
#include "zavrin/JackTransport.h"

#include <gtest/gtest.h>

namespace
{
bool jackCanRun()
{
    return jacktest::isInstalled() && zavrin::JackTransport::isAvailable();
}

const juce::RelativeTime noRetryDelay;
} // namespace

TEST (JackTransport, FollowsTheTimebaseMasterOfARunningServerAndTheNextServer)
{
    if (! jackCanRun())
        GTEST_SKIP() << "jackd2 or libjack is not installed";

    auto server = std::make_unique<jacktest::DummyServer>();
    ASSERT_TRUE (server->isRunning());

    zavrin::JackTransport transport ("kasmo-test", server->getName(), noRetryDelay);

    // A server, but no timebase master: no tempo.
    EXPECT_EQ (transport.tempo(), std::nullopt);
    EXPECT_TRUE (transport.isConnected());

    const auto tempo = [&] { return transport.tempo(); };
    {
        const jacktest::TimebaseMaster master (server->getName(), 90.0);
        EXPECT_EQ (jacktest::pollUntil (tempo, [] (auto t) { return t == 90.0; }), 90.0);
    }

    // The master gone, the tempo goes with it.
    EXPECT_EQ (jacktest::pollUntil (tempo, [] (auto t) { return ! t.has_value(); }), std::nullopt);

    // The server gone: the client notices, and connects to the next server
    // of that name.
    const auto name = server->getName();
    server->stop();
    EXPECT_FALSE (jacktest::pollUntil ([&] {
        transport.tempo();
        return transport.isConnected(); },
                                       [] (bool connected) { return ! connected; }));

    server = std::make_unique<jacktest::DummyServer> (name);
    ASSERT_TRUE (server->isRunning());
    const jacktest::TimebaseMaster master (name, 133.5);
    EXPECT_EQ (jacktest::pollUntil (tempo, [] (auto t) { return t == 133.5; }), 133.5);
}

TEST (JackTransport, WithNoServerWaitsItsIntervalBeforeTryingAgain)
{
    if (! jackCanRun())
        GTEST_SKIP() << "jackd2 or libjack is not installed";

    jacktest::DummyServer server;
    ASSERT_TRUE (server.isRunning());
    const auto name = server.getName();
    server.stop();

    zavrin::JackTransport patient ("kasmo-test", name, juce::RelativeTime::hours (1.0));
    EXPECT_EQ (patient.tempo(), std::nullopt);

    const jacktest::DummyServer again (name);
    ASSERT_TRUE (again.isRunning());

    // Started after the first attempt: not looked for again within the hour.
    EXPECT_EQ (patient.tempo(), std::nullopt);
    EXPECT_FALSE (patient.isConnected());

    zavrin::JackTransport eager ("kasmo-test", name, noRetryDelay);
    eager.tempo();
    EXPECT_TRUE (eager.isConnected());
}
