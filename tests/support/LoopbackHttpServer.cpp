/*
 * Answers HTTP requests on the loopback address with one canned response, from a thread that
 * accepts and serves one connection at a time. Tests set the response and read the request count
 * and last request line from their own threads, so these share one lock with the serving thread. A
 * request is recorded before it is answered, and one meant to stay unanswered has its connection
 * parked until the stop. Stopping raises a flag, wakes the accept with a connection of its own,
 * then closes what is left.
 */
#include "support/LoopbackHttpServer.h"

#include <cerrno>
#include <sys/socket.h>

namespace
{
constexpr int requestReadTimeoutMs = 2000;
// Tested before each read of up to 4096 bytes, so 65535 bytes held can still grow to 69631;
// reaching it ends the reading, and the request is answered all the same.
constexpr int maxRequestBytes = 64 * 1024;
constexpr int pollMs = 5;
constexpr int wakeConnectMs = 1000;
constexpr int stopWaitMs = 5000;
} // namespace

LoopbackHttpServer::Response LoopbackHttpServer::json (const juce::String& text, int status)
{
    Response r;
    r.status = status;
    r.body = text.toStdString();
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::html (const juce::String& text, int status)
{
    auto r = json (text, status);
    r.contentType = "text/html";
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::silent()
{
    Response r;
    r.neverAnswer = true;
    return r;
}

LoopbackHttpServer::LoopbackHttpServer()
    : juce::Thread ("Loopback HTTP server")
{
    // Port 0 lets the system choose. On failure port stays 0 and no thread starts, which stop()
    // checks.
    if (listener.createListener (0, "127.0.0.1"))
    {
        port = listener.getBoundPort();
        startThread();
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread uses this object's members, so it has to end before they are destroyed.
    stop();
}

void LoopbackHttpServer::respondWith (Response r)
{
    const juce::ScopedLock sl (lock);
    response = std::move (r);
}

juce::String LoopbackHttpServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

int LoopbackHttpServer::getRequestCount() const
{
    const juce::ScopedLock sl (lock);
    return requestCount;
}

juce::String LoopbackHttpServer::getLastRequestLine() const
{
    const juce::ScopedLock sl (lock);
    return lastRequestLine;
}

bool LoopbackHttpServer::waitForRequests (int count, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    // The count is tested before the deadline, so a timeout of 0 still succeeds when the requests
    // are already in.
    while (getRequestCount() < count)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (pollMs);
    }

    return true;
}

void LoopbackHttpServer::stop()
{
    // Raised before the wake connection, so the woken thread cannot go back to waiting; a second
    // call ends here.
    if (stopping.exchange (true))
        return;

    if (port > 0)
    {
        // Wakes the thread out of accept(); it sees the flag and leaves.
        juce::StreamingSocket wake;
        wake.connect ("127.0.0.1", port, wakeConnectMs);
        stopThread (stopWaitMs);
    }

    listener.close();

    const juce::ScopedLock sl (lock);

    for (auto& connection : held)
        connection->close();

    held.clear();
}

void LoopbackHttpServer::run()
{
    while (! stopping)
    {
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (stopping)
            break;

        if (connection != nullptr)
            serve (std::move (connection));
    }
}

void LoopbackHttpServer::serve (std::unique_ptr<juce::StreamingSocket> connection)
{
    juce::MemoryOutputStream request;
    char buffer[4096];

    while (! request.toString().contains ("\r\n\r\n") && request.getDataSize() < static_cast<size_t> (maxRequestBytes))
    {
        // The timeout applies to each wait, not the whole request. A client that stalls or hangs
        // up before its headers end is dropped uncounted.
        if (connection->waitUntilReady (true, requestReadTimeoutMs) != 1)
            return;

        const auto got = connection->read (buffer, static_cast<int> (sizeof (buffer)), false);

        if (got <= 0)
            return;

        request.write (buffer, static_cast<size_t> (got));
    }

    Response r;

    {
        // Count, line and response change hands under one lock; sending happens outside it, so a
        // slow client does not block the tests' calls.
        const juce::ScopedLock sl (lock);
        ++requestCount;
        lastRequestLine = request.toString().upToFirstOccurrenceOf ("\r\n", false, false);
        r = response;

        if (r.neverAnswer)
        {
            held.push_back (std::move (connection));
            return;
        }
    }

    const auto head = "HTTP/1.1 " + juce::String (r.status) + " Test\r\n"
                      + "Content-Type: " + r.contentType + "\r\n"
                      + "Content-Length: " + juce::String (static_cast<juce::int64> (r.body.size())) + "\r\n"
                      + "Connection: close\r\n\r\n";

    if (sendAll (*connection, head.toRawUTF8(), head.getNumBytesAsUTF8()))
        sendAll (*connection, r.body.data(), r.body.size());

    connection->close();
}

bool LoopbackHttpServer::sendAll (juce::StreamingSocket& socket, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        // MSG_NOSIGNAL: a client that hangs up early must not raise SIGPIPE.
        const auto sent = ::send (socket.getRawSocketHandle(), bytes, size, MSG_NOSIGNAL);

        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (socket.waitUntilReady (false, requestReadTimeoutMs) != 1)
                return false;

            continue;
        }

        if (sent <= 0)
            return false;

        // A send may take only part: 4000 of 10000 bytes leaves 6000 for the next round.
        bytes += sent;
        size -= static_cast<size_t> (sent);
    }

    return true;
}
