#include "zavrin/UpdateCheck.h"

#include <atomic>
#include <cstdlib>

namespace zavrin
{

namespace
{
    constexpr int maxRedirects = 5;
    constexpr int readChunkBytes = 8192;

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "UpdateCheck";
        o.filenameSuffix = ".settings";
        o.folderName = "Mirrowfen Audio";
        o.osxLibrarySubFolder = "Application Support";
        o.commonToAllUsers = false;
        o.ignoreCaseOfKeyNames = false;
        o.doNotSave = false;
        o.millisecondsBeforeSaving = 3000;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.processLock = nullptr;
        return o;
    }

    /** The manifest's top level must be an object; arrays, strings, numbers
        and text that is not JSON at all are ignored as a whole. */
    juce::DynamicObject* manifestObject (const juce::var& parsed)
    {
        return parsed.isArray() ? nullptr : parsed.getDynamicObject();
    }

    /** Reads a leading integer the way atoi does (white space, sign, digits up
        to the first other character; nothing readable gives 0), except that a
        number too long for the type saturates instead of overflowing. */
    juce::int64 leadingNumber (const juce::String& token)
    {
        return static_cast<juce::int64> (std::strtoll (token.toRawUTF8(), nullptr, 10));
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
    object is declared first and so destroyed last; JUCE writes any unsaved
    change as it goes. */
struct UpdateCheck::State
{
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String manifestUrl;
    bool urlFromEnvironment = false;
    juce::CriticalSection lock;
    juce::String availableVersion;
    juce::String downloadUrl;

    std::function<juce::int64()> clock;
    int connectionTimeoutMs = UpdateCheck::connectionTimeoutMs;

    bool workerStarted = false;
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
        const auto parsed = juce::JSON::parse (manifest);
        auto* object = manifestObject (parsed);

        if (object == nullptr)
            return;

        const auto latest = object->getProperty (juce::Identifier (UpdateCheck::getProductName())).toString();
        const auto download = object->getProperty ("download").toString();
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

        if (! urlFromEnvironment)
        {
            // Recorded before the request, so a failed attempt also holds off
            // the next one for the full interval.
            settings->setValue (UpdateCheck::lastAttemptKey, juce::String (now()));
            settings->saveIfNeeded();
        }

        juce::String text;

        if (fetch (text) && manifestObject (juce::JSON::parse (text)) != nullptr)
        {
            if (! urlFromEnvironment)
            {
                settings->setValue (UpdateCheck::listKey, text);
                settings->saveIfNeeded();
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

        text = body.toString();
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
    state->connectionTimeoutMs = config.connectionTimeoutMs;
    state->settings = std::make_unique<juce::PropertiesFile> (getSettingsFile(), settingsOptions());

    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});

    if (fromEnvironment.isNotEmpty())
    {
        state->urlFromEnvironment = true;
        state->manifestUrl = fromEnvironment;
        startWorker();
        return;
    }

    state->manifestUrl = config.defaultUrl;
    state->apply (state->settings->getValue (listKey));

    const auto lastAttempt = static_cast<juce::int64> (std::atoll (state->settings->getValue (lastAttemptKey).toRawUTF8()));
    const auto elapsed = state->now() - lastAttempt;

    // A time in the future (a clock turned back) counts as due as well.
    if (elapsed < 0 || elapsed > checkIntervalMs)
        startWorker();
}

UpdateCheck::~UpdateCheck()
{
    if (! state->workerStarted)
        return;

    state->requestStop();

    // A worker still running after the wait keeps its own reference to the
    // state and releases it when it ends.
    state->workerDone.wait (stopWait);
}

void UpdateCheck::startWorker()
{
    state->workerStarted = true;

    if (! juce::Thread::launch (juce::Thread::Priority::low, [shared = state] { shared->run(); }))
        state->workerDone.signal();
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
    return ! state->workerStarted || state->workerDone.wait (timeoutMs);
}

bool UpdateCheck::isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = versionTokens (candidate);
    const auto b = versionTokens (current);

    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        const auto x = leadingNumber (a[i]);
        const auto y = leadingNumber (b[i]);

        if (x != y)
            return x > y;
    }

    return false;
}

juce::String UpdateCheck::getOwnVersion()
{
    return KASMO_VERSION_STRING;
}

juce::String UpdateCheck::getProductName()
{
    return "Kasmo Echo";
}

juce::String UpdateCheck::getDefaultUrl()
{
    return ZAVRIN_DEFAULT_UPDATE_URL;
}

juce::File UpdateCheck::getSettingsFile()
{
    const auto options = settingsOptions();

   #if JUCE_LINUX || JUCE_BSD
    // The desktop convention rather than a visible folder in the home directory.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = configHome.startsWithChar ('/')
                          ? juce::File (configHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    return base.getChildFile (options.folderName).getChildFile (options.applicationName + options.filenameSuffix);
   #else
    return options.getDefaultFile();
   #endif
}

} // namespace zavrin
