#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <thread>

namespace zavrin
{

/**
    The process's one background update checker.

    At most once every 20 hours per user account it fetches a small JSON release
    manifest, compares the version it lists for this plug-in with the plug-in's
    own, and keeps the answer (the newer version, if any, and the address of the
    downloads page) for the version tags to show. The last manifest and the time
    of the last attempt are cached in a per-user settings file, so a freshly
    opened window shows a known update at once without touching the network.

    Version tags hold it through juce::SharedResourcePointer: the first tag
    creates it, the last one destroys it.

    The fetch runs once per instance on a low-priority thread named
    "Update check". That thread holds shared ownership of everything it reads
    and writes (the settings file, the address, the result and its lock). The
    destructor cancels an HTTP request in flight, so in practice the thread
    ends well within the wait (about a second at most, curl's polling step),
    and then joins it, so that no code of the plug-in still runs on it once
    the destructor has returned. Only a worker stuck past the bounded wait is
    left to finish on its own, without touching a freed object.

    Construction, destruction and the getters belong to the message thread;
    apply() may be called from any thread.
*/
class UpdateCheck
{
public:
    /** How long the worker lets a connection take before giving up. */
    static constexpr int connectionTimeoutMs = 5000;

    /** How long the destructor waits for the worker before leaving it to finish alone. */
    static constexpr int stopWaitMs = 8000;

    /** The least time between two fetches of the default manifest (20 hours). */
    static constexpr juce::int64 checkIntervalMs = 20LL * 60 * 60 * 1000;

    /** The largest manifest that is read; anything longer is ignored as a bad response. */
    static constexpr int maxManifestBytes = 1024 * 1024;

    /** The environment variable that replaces the default manifest address. */
    static constexpr const char* environmentVariable = "ZAVRIN_UPDATE_URL";

    /** The numbers and the clock the checker runs with. The defaults are the
        product's; tests shorten the waits and fix the clock. */
    struct Config
    {
        Config();

        /** The manifest address used when the environment variable is not set. */
        juce::String defaultUrl;

        /** Milliseconds since 1970; empty means juce::Time::currentTimeMillis. */
        std::function<juce::int64()> clock;

        int connectionTimeoutMs = UpdateCheck::connectionTimeoutMs;
        int stopWaitMs = UpdateCheck::stopWaitMs;

        /** Runs on the worker thread as the last thing it does, after it has
            said that it is done; empty by default. Tests let it stand for the
            rest of a thread's exit, which the destructor must wait for. */
        std::function<void()> onWorkerExit;
    };

    /** Opens the settings file, publishes the cached answer and starts the
        worker when a check is due. Message thread. */
    UpdateCheck();

    /** The same with other numbers or another clock. Message thread. */
    explicit UpdateCheck (Config config);

    /** Asks the worker to stop, cancels its request and waits for it for at
        most the configured time; a worker still running then finishes alone.
        Message thread. */
    ~UpdateCheck();

    /** The newer version found, as the manifest writes it; empty when none.
        Any thread; takes the result lock briefly. */
    juce::String getAvailableVersion() const;

    /** The manifest's downloads-page address; empty when unknown.
        Any thread; takes the result lock briefly. */
    juce::String getDownloadUrl() const;

    /** Parses a manifest and publishes its answer. Text whose top level is
        not a JSON object changes nothing. Any thread. */
    void apply (const juce::String& manifest);

    /** Waits until this instance's worker has ended (true at once when none
        was started). False when it is still running after the timeout. */
    bool waitForWorker (int timeoutMs) const;

    /** True when `candidate` names a later version than `current`: both are
        trimmed, split at dots and compared number by number, a missing or
        non-numeric part reading 0. */
    static bool isNewerVersion (const juce::String& candidate, const juce::String& current);

    /** The plug-in's own version, handed to the kit by the product's build
        (ZAVRIN_PRODUCT_VERSION). */
    static juce::String getOwnVersion();

    /** The product name under which the manifest lists this plug-in's
        version, handed to the kit by the product's build (ZAVRIN_PRODUCT_NAME). */
    static juce::String getProductName();

    /** The manifest address built into this binary. */
    static juce::String getDefaultUrl();

    /** Where the settings and cache file lives for the current user: on Linux
        $XDG_CONFIG_HOME/Mirrowfen Audio/UpdateCheck.settings (~/.config when the
        variable is unset, empty or not absolute); elsewhere JUCE's folder. */
    static juce::File getSettingsFile();

    /** The settings keys: the time of the last attempt and the cached manifest. */
    static constexpr const char* lastAttemptKey = "lastAttempt";
    static constexpr const char* listKey = "list";

private:
    struct State;

    void startWorker();

    std::shared_ptr<State> state;
    std::function<void()> onWorkerExit;
    std::thread worker;
    int stopWait;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

} // namespace zavrin
