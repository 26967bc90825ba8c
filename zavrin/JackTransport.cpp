/*
 * On Linux and BSD, reads the tempo of JACK's transport through libjack; elsewhere stubs report
 * none. Each call to tempo() drives the work: it drops a client whose server has gone, opens
 * another when the retry interval allows, queries the transport and filters the answer through
 * tempoFromPosition(). All instances share one table of libjack's functions. JACK's shutdown
 * callback only raises a flag in the client, and the next tempo() call acts on it.
 */
#include "JackTransport.h"

#include "Tempo.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/transport.h>
#endif

namespace zavrin
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
void ignoreMessage (const char*) {}

/** The functions of libjack this class uses, loaded once per process and
    never unloaded: the framework's JACK device may hold the same library. */
class Jack
{
public:
    Jack()
    {
        for (const auto* name : { "libjack.so.0", "libjack.so" })
            if ((handle = dlopen (name, RTLD_LAZY | RTLD_LOCAL)) != nullptr)
                break;

        // The chain stops at the first missing function, so the pointers may be called only when
        // loaded is true.
        loaded = handle != nullptr
                 && load (clientOpen, "jack_client_open")
                 && load (clientClose, "jack_client_close")
                 && load (onShutdown, "jack_on_shutdown")
                 && load (transportQuery, "jack_transport_query")
                 && load (setErrorFunction, "jack_set_error_function")
                 && load (setInfoFunction, "jack_set_info_function");

        if (loaded)
        {
            setErrorFunction (ignoreMessage);
            setInfoFunction (ignoreMessage);
        }
    }

    static const Jack& get()
    {
        // The language runs this initialiser once even when several threads arrive together.
        static const Jack jack;
        return jack;
    }

    bool isLoaded() const noexcept { return loaded; }

    decltype (&jack_client_open) clientOpen = nullptr;
    decltype (&jack_client_close) clientClose = nullptr;
    decltype (&jack_on_shutdown) onShutdown = nullptr;
    decltype (&jack_transport_query) transportQuery = nullptr;
    decltype (&jack_set_error_function) setErrorFunction = nullptr;
    decltype (&jack_set_info_function) setInfoFunction = nullptr;

private:
    template <typename Function>
    bool load (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (dlsym (handle, name));
        return function != nullptr;
    }

    void* handle = nullptr;
    bool loaded = false;
};
} // namespace

struct JackTransport::Client
{
    jack_client_t* handle = nullptr;
    /** Set on JACK's own thread when the server shuts the client down. */
    std::atomic<bool> serverGone { false };
};

void JackTransport::connect()
{
    const auto& jack = Jack::get();

    if (! jack.isLoaded())
        return;

    // The server name passed to clientOpen is read only when JackServerName is set.
    auto options = static_cast<int> (JackNoStartServer);
    if (serverName.isNotEmpty())
        options |= JackServerName;

    jack_status_t status {};
    auto opened = std::make_unique<Client>();
    opened->handle = jack.clientOpen (clientName.toRawUTF8(), static_cast<jack_options_t> (options), &status, serverName.toRawUTF8());

    if (opened->handle == nullptr)
        return;

    // The callback keeps a raw pointer to the Client. Moving the unique_ptr below leaves the
    // object at the same address, so the pointer holds until disconnect() destroys it.
    jack.onShutdown (
        opened->handle, [] (void* arg) { static_cast<Client*> (arg)->serverGone = true; }, opened.get());
    client = std::move (opened);
}

void JackTransport::disconnect()
{
    // The client is closed before its Client is freed, since the shutdown callback writes into
    // that object.
    if (client != nullptr)
        Jack::get().clientClose (client->handle);

    client.reset();
}

std::optional<double> JackTransport::tempo()
{
    if (client != nullptr && client->serverGone.load())
        disconnect();

    if (client == nullptr)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // The first call tries at once. With a 2 s interval, an attempt at 10000 ms allows the
        // next from 12000 ms. The time is stored before connecting, so a failed attempt also
        // starts the wait.
        if (! lastAttemptMs.has_value() || now - *lastAttemptMs >= retryInterval.inSeconds() * 1000.0)
        {
            lastAttemptMs = now;
            connect();
        }

        if (client == nullptr)
            return {};
    }

    // Zeroed first, so fields that the query leaves alone read as not valid.
    jack_position_t position {};
    Jack::get().transportQuery (client->handle, &position);
    return tempoFromPosition (static_cast<std::uint32_t> (position.valid), position.beats_per_minute);
}

bool JackTransport::isAvailable() { return Jack::get().isLoaded(); }

// The header states this bit as a number because it does not include JACK's own headers; a
// mismatch stops the build here.
static_assert (JackTransport::barBeatTickValid == static_cast<std::uint32_t> (JackPositionBBT));

#else

struct JackTransport::Client
{
};

void JackTransport::connect() {}
void JackTransport::disconnect() { client.reset(); }
std::optional<double> JackTransport::tempo() { return {}; }
bool JackTransport::isAvailable() { return false; }

#endif

JackTransport::JackTransport (juce::String nameOfClient, juce::String nameOfServer, juce::RelativeTime retry)
    : clientName (std::move (nameOfClient)), serverName (std::move (nameOfServer)), retryInterval (retry)
{
}

std::optional<double> JackTransport::tempoFromPosition (std::uint32_t validBits, double beatsPerMinute) noexcept
{
    // Other bits do not matter: 0x30 passes and 0x20 gives no tempo, whatever the BPM field holds.
    if ((validBits & barBeatTickValid) == 0)
        return {};

    if (! Tempo::isUsable (beatsPerMinute))
        return {};

    return beatsPerMinute;
}

// Defined here, where Client is a complete type, as the unique_ptr needs in order to delete it.
JackTransport::~JackTransport() { disconnect(); }

} // namespace zavrin
