#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

/**
    A tiny HTTP/1.1 server on 127.0.0.1 for the tests: it listens on a free
    port, answers every request with the one response it was given, counts the
    requests, and can also accept a request and never answer it.

    It serves one connection at a time on its own thread and stops by itself
    when destroyed. It never talks to any address but the loopback one.
*/
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Response
    {
        int status = 200;
        juce::String contentType = "application/json";
        std::string body;

        /** Accept the request, then hold the connection open without a word
            until the server stops. */
        bool neverAnswer = false;
    };

    static Response json (const juce::String& text, int status = 200);
    static Response html (const juce::String& text, int status);
    static Response silent();

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    /** The response for every later request. Any thread. */
    void respondWith (Response response);

    /** "http://127.0.0.1:<port>" + path. */
    juce::String url (const juce::String& path) const;

    int getRequestCount() const;
    juce::String getLastRequestLine() const;

    /** Waits until at least `count` requests have arrived. */
    bool waitForRequests (int count, int timeoutMs) const;

    /** Closes the listener and every held connection; idempotent. */
    void stop();

private:
    void run() override;
    void serve (std::unique_ptr<juce::StreamingSocket> connection);
    static bool sendAll (juce::StreamingSocket& socket, const void* data, size_t size);

    juce::StreamingSocket listener;
    int port = 0;

    mutable juce::CriticalSection lock;
    Response response;
    juce::String lastRequestLine;
    int requestCount = 0;
    std::vector<std::unique_ptr<juce::StreamingSocket>> held;

    std::atomic<bool> stopping { false };
};
