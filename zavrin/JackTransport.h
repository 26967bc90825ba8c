#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace zavrin
{

/**
    The tempo of JACK's transport, for an application that plays along with
    other JACK clients: read through a client of its own that has no ports
    and is never activated, so that it takes no part in JACK's processing.

    libjack is loaded at run time, as the framework loads it for its JACK
    audio device: where JACK is not installed this class simply finds no
    tempo. It never starts a JACK server. While no server runs it tries to
    connect again at most once every retry interval; when the server goes
    away it notices, and connects to the next one. Loading it silences
    libjack's own messages for the whole process (the framework's JACK
    device does the same once it runs), or every failed attempt to connect
    would print two lines.

    A tempo is only what a timebase master gives (a DAW, a MIDI clock
    bridge): without one, JACK's transport carries no tempo, and neither
    does this.

    Message thread, or any one thread at a time: a transport query reads
    JACK's shared memory and takes no lock, but opening a client talks to
    the server and may take a moment. Never call it from an audio callback.
*/
class JackTransport
{
public:
    /** clientName: the name the client asks for (JACK makes it unique).
        serverName: the server to connect to; empty for JACK's default (the
        one JACK_DEFAULT_SERVER names, or "default"). */
    JackTransport (juce::String clientName, juce::String serverName = {}, juce::RelativeTime retryInterval = juce::RelativeTime::seconds (2.0));
    ~JackTransport();

    /** The tempo a timebase master gives now, in BPM; none when JACK is not
        installed, no server runs or no timebase master sets one. Connects
        first when there is no client and the retry interval has passed. */
    std::optional<double> tempo();

    /** Whether a client is connected to a running server. */
    bool isConnected() const noexcept { return client != nullptr; }

    /** Whether libjack could be loaded in this process. */
    static bool isAvailable();

    /** JACK's valid bit of the bar, beat and tick fields (JackPositionBBT),
        which only a timebase master sets. */
    static constexpr std::uint32_t barBeatTickValid = 0x10;

    /** The tempo that a transport position's fields give: the BBT fields
        must be valid and the tempo one that zavrin::Tempo takes; anything
        else counts as no tempo at all. */
    static std::optional<double> tempoFromPosition (std::uint32_t validBits, double beatsPerMinute) noexcept;

private:
    struct Client;

    void connect();
    void disconnect();

    juce::String clientName, serverName;
    juce::RelativeTime retryInterval;
    std::optional<double> lastAttemptMs;
    std::unique_ptr<Client> client;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackTransport)
};

} // namespace zavrin
