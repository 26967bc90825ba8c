#include "zavrin/UpdateCheck.h"

#include "zavrin/MakerFolders.h"
#include "zavrin/PlainNumber.h"
#include "zavrin/SettingsFile.h"
#include "zavrin/TextFromBytes.h"

#include <atomic>
#include <cstdlib>
#include <system_error>

#if JUCE_MAC || JUCE_IOS
#include <pthread.h>
#include <sys/qos.h>
#endif

namespace zavrin
{

namespace
{
constexpr int maxRedirects = 5;

/** The worker runs at a low priority: it never competes with the host's
    threads. On Linux a normal thread already gets the scheduler's plain
    share; on macOS it asks for the utility class of service. */
void lowerCurrentThreadPriority()
{
#if JUCE_MAC || JUCE_IOS
    pthread_set_qos_class_self_np (QOS_CLASS_UTILITY, 0);
#endif
}
constexpr int readChunkBytes = 8192;

/** The settings file holds the manifest, at most a megabyte, with its
    characters escaped for XML: a file much larger is not one of ours. */
constexpr juce::int64 maxSettingsBytes = 8 * UpdateCheck::maxManifestBytes;

/** A real manifest is an object of a few strings. The framework's JSON
    parser recurses once per level of nesting, so text nested deeper than
    this is refused before it is parsed. */
constexpr int maxManifestDepth = 32;

/** The most digits of a number that a manifest may hold (a time in
    milliseconds needs 13). The framework's JSON reader gathers an integer
    in an int64, which overflows at 19 digits or 20. */
constexpr int maxNumberDigits = 15;

/** The most digits of a number's exponent: a double's reach from 1e-324
    to 1e308 needs three. The framework's reader gathers an exponent in an
    int, which overflows at ten. */
constexpr int maxExponentDigits = 4;

/** True when the JSON text is one the framework's parser must not be
    given: arrays or objects nested deeper than the limit, or a number too
    long for the parser to read. Brackets and digits inside strings do not
    count; like the framework's parser, a string may stand in double or
    single quotes, and the other kind inside it opens nothing. */
bool refusedBeforeParsing (const juce::String& json, int depthLimit)
{
    auto depth = 0;
    juce::juce_wchar quote = 0;
    auto escaped = false;
    auto digits = 0;
    auto inExponent = false;

    for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;

            continue;
        }

        if (c >= '0' && c <= '9')
        {
            if (++digits > (inExponent ? maxExponentDigits : maxNumberDigits))
                return true;

            continue;
        }

        // An exponent's sign keeps it going; anything else ends a number.
        const auto exponentSign = inExponent && digits == 0 && (c == '+' || c == '-');
        inExponent = exponentSign || c == 'e' || c == 'E';
        digits = 0;

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > depthLimit)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }

    return false;
}

/** The manifest's top level must be an object; arrays, strings, numbers,
    text that is not JSON at all and text nested absurdly deep are ignored
    as a whole. */
juce::var parseManifest (const juce::String& text)
{
    if (refusedBeforeParsing (text, maxManifestDepth))
        return {};

    const auto parsed = juce::JSON::parse (text);
    return parsed.isArray() || parsed.getDynamicObject() == nullptr ? juce::var() : parsed;
}

juce::StringArray versionTokens (const juce::String& version)
{
    const auto trimmed = version.trim();
    juce::StringArray tokens;

    if (trimmed.isNotEmpty())
        tokens.addTokens (trimmed, ".", {});

    return tokens;
}
} // namespace

//==============================================================================
/** Everything the worker reads and writes. The checker and its worker share
    ownership of it, so whichever of them ends last releases it. The settings
    file is read by the constructor and then written by the worker alone. */
struct UpdateCheck::State
{
    std::unique_ptr<SettingsFile> settings;
    juce::String manifestUrl;
    bool urlFromEnvironment = false;
    juce::CriticalSection lock;
    juce::String availableVersion;
    juce::String downloadUrl;

    std::function<juce::int64()> clock;
    int connectionTimeoutMs = UpdateCheck::connectionTimeoutMs;

    juce::WaitableEvent workerDone { true };
    std::atomic<bool> shouldExit { false };

    // The request in flight, so that the destructor can cancel a blocking
    // connect or read from the message thread.
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;

    juce::int64 now() const
    {
        return clock != nullptr ? clock() : juce::Time::currentTimeMillis();
    }

    void apply (const juce::String& manifest)
    {
        const auto parsed = parseManifest (manifest);
        auto* object = parsed.getDynamicObject();

        if (object == nullptr)
            return;

        const auto latest = object->getProperty (juce::Identifier (UpdateCheck::getProductName())).toString();
        // An address is text (a number reads as its text). An object or an
        // array is no address: the framework would turn it into a name with
        // its place in memory, a different text on every reading.
        const auto downloadValue = object->getProperty ("download");
        const auto download = downloadValue.isObject() || downloadValue.isArray() ? juce::String() : downloadValue.toString();
        const auto newer = UpdateCheck::isNewerVersion (latest, UpdateCheck::getOwnVersion());

        const juce::ScopedLock sl (lock);
        availableVersion = newer ? latest : juce::String();
        downloadUrl = download;
    }

    void requestStop()
    {
        shouldExit = true;

        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    void run()
    {
        juce::Thread::setCurrentThreadName ("Update check");
        lowerCurrentThreadPriority();

        if (! urlFromEnvironment)
        {
            // Recorded before the request, so a failed attempt also holds off
            // the next one for the full interval.
            settings->setValue (UpdateCheck::lastAttemptKey, juce::String (now()));
            settings->save();
        }

        juce::String text;

        if (fetch (text) && parseManifest (text).getDynamicObject() != nullptr)
        {
            if (! urlFromEnvironment)
            {
                settings->setValue (UpdateCheck::listKey, text);
                settings->save();
            }

            apply (text);
        }

        workerDone.signal();
    }

    /** Fetches the manifest; false when there is none, it is too long, or
        the checker asked the worker to stop. */
    bool fetch (juce::String& text)
    {
        const juce::URL url (manifestUrl);

        if (url.isLocalFile())
        {
            const auto in = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));
            return in != nullptr && readBounded (*in, text);
        }

        juce::WebInputStream web (url, false);
        web.withConnectionTimeout (connectionTimeoutMs);
        web.withNumRedirectsToFollow (maxRedirects);

        {
            const juce::ScopedLock sl (streamLock);

            if (shouldExit)
                return false;

            activeStream = &web;
        }

        const auto ok = web.connect (nullptr) && ! web.isError() && readBounded (web, text);

        const juce::ScopedLock sl (streamLock);
        activeStream = nullptr;
        return ok;
    }

    bool readBounded (juce::InputStream& in, juce::String& text)
    {
        if (shouldExit)
            return false;

        juce::MemoryOutputStream body;
        juce::HeapBlock<char> chunk (readChunkBytes);

        for (;;)
        {
            const auto got = in.read (chunk.get(), readChunkBytes);

            if (shouldExit)
                return false;

            if (got <= 0)
                break;

            if (body.getDataSize() + static_cast<size_t> (got) > static_cast<size_t> (UpdateCheck::maxManifestBytes))
                return false;

            body.write (chunk.get(), static_cast<size_t> (got));
        }

        text = textFromBytes (body.getData(), body.getDataSize());
        return true;
    }
};

//==============================================================================
UpdateCheck::Config::Config()
    : defaultUrl (UpdateCheck::getDefaultUrl())
{
}

UpdateCheck::UpdateCheck()
    : UpdateCheck (Config())
{
}

UpdateCheck::UpdateCheck (Config config)
    : state (std::make_shared<State>()),
      stopWait (config.stopWaitMs)
{
    state->clock = std::move (config.clock);
    onWorkerExit = std::move (config.onWorkerExit);
    state->connectionTimeoutMs = config.connectionTimeoutMs;
    state->settings = std::make_unique<SettingsFile> (getSettingsFile(), maxSettingsBytes);

    const auto fromEnvironment = environmentText (environmentVariable);

    if (fromEnvironment.isNotEmpty())
    {
        state->urlFromEnvironment = true;
        state->manifestUrl = fromEnvironment;
        startWorker();
        return;
    }

    state->manifestUrl = config.defaultUrl;
    state->apply (state->settings->getValue (listKey));

    // Read as atoll reads it, but a number beyond an int64 saturates instead
    // of being undefined, and the time since it is never worked out as a
    // difference, which a time near either end of an int64 would overflow.
    const auto lastAttempt = PlainNumber::readLeadingInteger (state->settings->getValue (lastAttemptKey));
    const auto now = state->now();

    // A time in the future (a clock turned back) counts as due as well.
    if (lastAttempt > now || lastAttempt < now - checkIntervalMs)
        startWorker();
}

UpdateCheck::~UpdateCheck()
{
    if (! worker.joinable())
        return;

    state->requestStop();

    // When the worker has said it is done, joining it waits for the rest of
    // its exit as well: the release of its share of the state (and with it,
    // perhaps, the settings file) and the thread's own end, all of which run
    // code of this library. Only a worker stuck past the wait (a request that
    // ignores the cancel, such as a file address that blocks) is left to
    // finish alone on the state it co-owns; if the host unloaded the library
    // before that worker ended, it would crash. That is what remains.
    if (state->workerDone.wait (stopWait))
        worker.join();
    else
        worker.detach();
}

void UpdateCheck::startWorker()
{
    try
    {
        worker = std::thread ([shared = state, onExit = std::move (onWorkerExit)] {
            shared->run();
            if (onExit != nullptr)
                onExit();
        });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: no check this time, as after a failed request.
        state->workerDone.signal();
    }
}

juce::String UpdateCheck::getAvailableVersion() const
{
    const juce::ScopedLock sl (state->lock);
    return state->availableVersion;
}

juce::String UpdateCheck::getDownloadUrl() const
{
    const juce::ScopedLock sl (state->lock);
    return state->downloadUrl;
}

void UpdateCheck::apply (const juce::String& manifest)
{
    state->apply (manifest);
}

bool UpdateCheck::waitForWorker (int timeoutMs) const
{
    return ! worker.joinable() || state->workerDone.wait (timeoutMs);
}

bool UpdateCheck::isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = versionTokens (candidate);
    const auto b = versionTokens (current);

    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        const auto x = PlainNumber::readLeadingInteger (a[i]);
        const auto y = PlainNumber::readLeadingInteger (b[i]);

        if (x != y)
            return x > y;
    }

    return false;
}

juce::String UpdateCheck::getOwnVersion()
{
    return ZAVRIN_PRODUCT_VERSION;
}

juce::String UpdateCheck::getProductName()
{
    return ZAVRIN_PRODUCT_NAME;
}

juce::String UpdateCheck::getDefaultUrl()
{
    return ZAVRIN_DEFAULT_UPDATE_URL;
}

juce::File UpdateCheck::getSettingsFile()
{
    return MakerFolders::settingsFile ("UpdateCheck");
}

} // namespace zavrin
