/*
 * Checks DesktopScale::read against live X displays: a virtual server that is bare, then has an
 * Xft.dpi resource, then a settings manager, and a relay display that drops its client partway
 * through. Each test first takes the scale variables out of the environment, then starts a server
 * and reads through a helper with a time limit, so that a read which never ends becomes a failed
 * assertion. The relay works on a thread of its own and shares atomic flags with the thread that
 * made it. The tests skip themselves where the virtual server does not start.
 */
#include "support/TimeLimit.h"
#include "support/VirtualDisplay.h"
#include "zavrin/DesktopScale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using testsupport::VirtualDisplay;
using zavrin::DesktopScale;

namespace
{
/** Takes the environment's own scales away for a test, and puts them back. */
class NoScaleInTheEnvironment
{
public:
    // Adds one entry to saved for each name, in the order of names, so that the destructor can
    // pair the two by index. An unset variable is kept as nullopt, which is not the same as one
    // set to an empty text.
    NoScaleInTheEnvironment()
    {
        for (const auto* name : names)
        {
            const auto* value = std::getenv (name);
            // The value is copied into a string before the variable is removed, because getenv's
            // pointer leads into the environment that unsetenv changes.
            saved.push_back (value != nullptr ? std::optional<std::string> (value) : std::nullopt);
            ::unsetenv (name);
        }
    }

    ~NoScaleInTheEnvironment()
    {
        for (size_t i = 0; i < saved.size(); ++i)
            if (saved[i].has_value())
                ::setenv (names[i], saved[i]->c_str(), 1);
    }

private:
    static constexpr const char* names[] = { "GDK_SCALE", "QT_SCALE_FACTOR" };
    std::vector<std::optional<std::string>> saved;
};

/** The scale read from the display, within a time limit. */
std::optional<DesktopScale::Sources> readWithin (std::chrono::milliseconds limit)
{
    // The lambda holds its own share of the result, so a read that outlasts the limit still writes
    // to living memory after this function has returned.
    auto sources = std::make_shared<DesktopScale::Sources>();

    if (! testsupport::finishesWithin (limit, [sources] { *sources = DesktopScale::read(); }))
        return {};

    return *sources;
}

/**
    A display of its own number that hands a client's connection on to a real
    server, and cuts it as soon as the client asks anything after the
    server's greeting: a display that goes away in the middle of a read.
*/
class CutConnectionDisplay
{
public:
    // Tries the numbers 600 to 699 and takes the first whose socket path is free and can be bound.
    // When none can be had, number stays -1 and no thread starts, so number must be checked before
    // use. The thread starts after listen, and a client that connects early waits in the backlog.
    explicit CutConnectionDisplay (int serverNumber)
    {
        listener = ::socket (AF_UNIX, SOCK_STREAM, 0);

        for (int n = 600; n < 700 && number < 0; ++n)
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto path = "/tmp/.X11-unix/X" + std::to_string (n);
            std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.c_str());

            if (::access (path.c_str(), F_OK) != 0 && ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
            {
                // Set only once bind has created the socket file, so the destructor never unlinks
                // a path that belongs to another server.
                number = n;
                socketPath = path;
            }
        }

        if (number < 0 || ::listen (listener, 1) != 0)
        {
            // socketPath is kept when listen fails, so the destructor still removes the file that
            // bind made.
            number = -1;
            return;
        }

        relay = std::thread ([this, serverNumber] { serveOne (serverNumber); });
    }

    // The flag goes up before the join, and the listener is closed only after it, so the relay
    // thread never polls a descriptor that is closed or already used for something else.
    ~CutConnectionDisplay()
    {
        stopping = true;
        ::shutdown (listener, SHUT_RDWR);

        if (relay.joinable())
            relay.join();

        ::close (listener);

        if (! socketPath.empty())
            ::unlink (socketPath.c_str());
    }

    int number = -1;
    // Raised by the relay thread when it cuts. It proves that the client got past the greeting,
    // and was not merely refused a connection, which would give a scale of 1 as well.
    std::atomic<bool> cutAfterTheGreeting { false };

private:
    // Serves one client: connects to the real server's socket and copies bytes both ways until the
    // client speaks again after the server's first bytes. Those first bytes, whatever their
    // number, count as the greeting.
    void serveOne (int serverNumber)
    {
        pollfd waitForClient { listener, POLLIN, 0 };

        // A result of 0 is a timeout, so stopping is looked at every 100 ms while no client comes.
        while (! stopping && ::poll (&waitForClient, 1, 100) == 0)
        {
        }

        if (stopping)
            return;

        const auto client = ::accept (listener, nullptr, nullptr);
        const auto server = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf (address.sun_path, sizeof (address.sun_path), "/tmp/.X11-unix/X%d", serverNumber);

        if (client >= 0 && ::connect (server, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
        {
            auto greeted = false;
            pollfd both[2] = { { client, POLLIN, 0 }, { server, POLLIN, 0 } };

            // Two quiet seconds or an error also end the relay, but then the flag stays false.
            while (! stopping && ::poll (both, 2, 2000) > 0)
            {
                char buffer[65536];

                if ((both[0].revents & POLLIN) != 0)
                {
                    // The client's first words after the greeting: cut.
                    if (greeted)
                    {
                        // Set before the sockets are closed, so a client that notices the lost
                        // connection finds the flag already raised.
                        cutAfterTheGreeting = true;
                        break;
                    }

                    const auto n = ::read (client, buffer, sizeof (buffer));
                    if (n <= 0 || ::write (server, buffer, static_cast<size_t> (n)) != n)
                        break;
                }

                if ((both[1].revents & POLLIN) != 0)
                {
                    const auto n = ::read (server, buffer, sizeof (buffer));
                    if (n <= 0 || ::write (client, buffer, static_cast<size_t> (n)) != n)
                        break;

                    // Set once the server's bytes have gone to the client, so only what the client
                    // sends in a later round leads to the cut.
                    greeted = true;
                }
            }
        }

        ::close (server);

        if (client >= 0)
            ::close (client);
    }

    int listener = -1;
    std::string socketPath;
    std::thread relay;
    std::atomic<bool> stopping { false };
};
} // namespace

TEST (DesktopScaleOnAServer, ReadsXftDpiAndTheXSettingsOfARealServer)
{
    const NoScaleInTheEnvironment noScale;
    const VirtualDisplay display;

    if (! display.isRunning())
        GTEST_SKIP() << "Xvfb did not start";

    auto sources = readWithin (std::chrono::seconds (10));
    ASSERT_TRUE (sources.has_value());
    EXPECT_DOUBLE_EQ (DesktopScale::fromSources (*sources), 1.0) << "a bare server";

    ASSERT_TRUE (display.run ({ "xrdb", "-merge" }, "Xft.dpi: 144\n"));
    sources = readWithin (std::chrono::seconds (10));
    ASSERT_TRUE (sources.has_value());
    EXPECT_EQ (sources->xftDpiResource, "144");
    // 144 dots per inch over the usual 96 is 1.5.
    EXPECT_DOUBLE_EQ (DesktopScale::fromSources (*sources), 1.5) << "Xft.dpi: 144";

    // A settings manager takes over from the resources once it owns the selection.
    const auto config = juce::File::createTempFile (".xsettingsd");
    // Xft/DPI counts in 1024ths: 196608 / 1024 is 192, and 192 / 96 is 2. With a window factor of
    // 1 and the resource still at 144, only this setting can give 2.
    config.replaceWithText ("Xft/DPI 196608\nGdk/WindowScalingFactor 1\n");
    const testsupport::ChildProcess manager ({ "xsettingsd", "-c", config.getFullPathName().toStdString() }, { "DISPLAY=" + display.name() });

    if (! manager.started())
        GTEST_SKIP() << "xsettingsd did not start";

    // The manager needs a moment to take the selection, so the display is read again every 50 ms,
    // for up to 100 tries.
    for (int tries = 0; tries < 100 && ! sources->xftDpiSetting.has_value(); ++tries)
    {
        juce::Thread::sleep (50);
        sources = readWithin (std::chrono::seconds (10));
        ASSERT_TRUE (sources.has_value());
    }

    EXPECT_EQ (sources->xftDpiSetting, 196608);
    EXPECT_EQ (sources->windowScalingFactor, 1);
    EXPECT_DOUBLE_EQ (DesktopScale::fromSources (*sources), 2.0) << "XSETTINGS' Xft/DPI of 192";
    config.deleteFile();
}

TEST (DesktopScaleOnAServer, ADisplayThatGoesAwayMidReadGivesOne)
{
    const NoScaleInTheEnvironment noScale;
    const VirtualDisplay display;

    if (! display.isRunning())
        GTEST_SKIP() << "Xvfb did not start";

    // With this resource on the real server, a value that slipped through the cut connection would
    // show as 1.5 and not 1.
    ASSERT_TRUE (display.run ({ "xrdb", "-merge" }, "Xft.dpi: 144\n"));

    // Declared after display and so destroyed before it: the relay ends while the real server
    // still runs.
    CutConnectionDisplay cut (display.getNumber());
    ASSERT_GE (cut.number, 0);
    ::setenv ("DISPLAY", (":" + std::to_string (cut.number)).c_str(), 1);

    const auto sources = readWithin (std::chrono::seconds (10));
    ASSERT_TRUE (sources.has_value()) << "the read did not end";
    EXPECT_TRUE (cut.cutAfterTheGreeting);
    EXPECT_DOUBLE_EQ (DesktopScale::fromSources (*sources), 1.0);

    ::unsetenv ("DISPLAY");
    const auto none = readWithin (std::chrono::seconds (10));
    ASSERT_TRUE (none.has_value());
    EXPECT_DOUBLE_EQ (DesktopScale::fromSources (*none), 1.0) << "no display at all";
}
