#include "support/LoopbackHttpServer.h"
#include "update/UpdateSandbox.h"
#include "zavrin/UpdateCheck.h"

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using zavrin::UpdateCheck;

namespace
{
constexpr juce::int64 fixedNow = 1800000000000LL;
constexpr juce::int64 hourMs = 60LL * 60 * 1000;
constexpr int workerTimeoutMs = 10000;

const juce::String downloads = "https://mirrowfen.audio/downloads";

/** A checker whose default address is `url` and whose clock stands still. */
UpdateCheck::Config configFor (const juce::String& url)
{
    UpdateCheck::Config c;
    c.defaultUrl = url;
    c.clock = [] { return fixedNow; };
    return c;
}

juce::String text (juce::int64 value) { return juce::String (value); }

juce::int64 elapsedMsSince (juce::uint32 start)
{
    return static_cast<juce::int64> (juce::Time::getMillisecondCounter() - start);
}
} // namespace

//==============================================================================
TEST (UpdateCheckSettings, FileFollowsTheDesktopConfigFolder)
{
    const UpdateSandbox sandbox;
    const auto home = sandbox.root.getChildFile ("home");

    struct Case
    {
        std::optional<juce::String> configHome;
        juce::File expectedFolder;
    };

    const Case cases[] = {
        { sandbox.root.getChildFile ("xdg").getFullPathName(), sandbox.root.getChildFile ("xdg") },
        { std::nullopt, home.getChildFile (".config") },
        { juce::String(), home.getChildFile (".config") },
        { juce::String ("relative/config"), home.getChildFile (".config") },
    };

    for (const auto& c : cases)
    {
        UpdateSandbox::setEnvironment ("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ (UpdateCheck::getSettingsFile(), c.expectedFolder.getChildFile ("Mirrowfen Audio/UpdateCheck.settings"))
            << c.configHome.value_or ("(unset)");
    }
}

TEST (UpdateCheckSettings, WorkerWritesJuceXmlPropertiesWhereExpected)
{
    const UpdateSandbox sandbox;
    const auto manifestUrl = sandbox.writeFile ("versions.json", UpdateSandbox::manifest ("0.6.0", downloads));

    {
        const UpdateCheck check (configFor (manifestUrl));
        ASSERT_TRUE (check.waitForWorker (workerTimeoutMs));
    }

    const auto doc = juce::parseXML (sandbox.settingsFile());
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTagName(), "PROPERTIES");
    EXPECT_EQ (sandbox.readSetting ("lastAttempt"), text (fixedNow));
    EXPECT_EQ (sandbox.readSetting ("list"), UpdateSandbox::manifest ("0.6.0", downloads));
    EXPECT_FALSE (sandbox.root.getChildFile ("home/Mirrowfen Audio").exists());
}

TEST (UpdateCheckSettings, ACachedValueThatLooksLikeXmlIsKeptAsTextAndNeverParsed)
{
    // The framework's settings class parsed every value that looked like XML
    // whenever it saved; this one kept the worker busy for ever.
    const UpdateSandbox sandbox;
    const auto list = juce::String ("<D>abc<?x?>w");
    sandbox.writeSettings (juce::String ("never"), list);

    {
        const UpdateCheck check (configFor (juce::URL (sandbox.root.getChildFile ("no-manifest.json")).toString (false)));
        EXPECT_TRUE (check.waitForWorker (workerTimeoutMs));
    }

    EXPECT_EQ (sandbox.readSetting ("lastAttempt"), text (fixedNow));
    EXPECT_EQ (sandbox.readSetting ("list"), list);
}

//==============================================================================
TEST (UpdateCheck, CachedManifestIsPublishedAtOnceWithoutWorker)
{
    const UpdateSandbox sandbox;
    LoopbackHttpServer server;
    server.respondWith (LoopbackHttpServer::json (UpdateSandbox::manifest ("0.7.0")));

    const auto cached = UpdateSandbox::manifest ("0.6.0", downloads);
    sandbox.writeSettings (text (fixedNow - hourMs), cached);

    {
        const UpdateCheck check (configFor (server.url ("/versions.json")));
        EXPECT_EQ (check.getAvailableVersion(), "0.6.0");
        EXPECT_EQ (check.getDownloadUrl(), downloads);
        EXPECT_TRUE (check.waitForWorker (0));
    }

    EXPECT_EQ (server.getRequestCount(), 0);
    EXPECT_EQ (sandbox.readSetting ("lastAttempt"), text (fixedNow - hourMs));
    EXPECT_EQ (sandbox.readSetting ("list"), cached);
}

TEST (UpdateCheck, FetchesOnlyWhenMoreThanTwentyHoursHavePassed)
{
    struct Case
    {
        const char* name;
        std::optional<juce::String> lastAttempt;
        bool fetches;
    };

    const Case cases[] = {
        { "one hour ago", text (fixedNow - hourMs), false },
        { "20 h - 1 ms ago", text (fixedNow - UpdateCheck::checkIntervalMs + 1), false },
        { "exactly 72000000 ms ago", text (fixedNow - 72000000), false },
        { "just now", text (fixedNow), false },
        { "20 h + 1 ms ago", text (fixedNow - UpdateCheck::checkIntervalMs - 1), true },
        { "absent", std::nullopt, true },
        { "1 ms in the future", text (fixedNow + 1), true },
        { "unreadable", juce::String ("yesterday"), true },
        // The time elapsed since these is beyond an int64: the subtraction overflowed.
        { "the earliest time an int64 holds", juce::String ("-9223372036854775808"), true },
        { "earlier than an int64 holds", juce::String ("-99999999999999999999"), true },
        { "later than an int64 holds", juce::String ("99999999999999999999"), true },
    };

    const auto cached = UpdateSandbox::manifest ("0.6.0", downloads);
    const auto fresh = UpdateSandbox::manifest ("0.7.0", downloads);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const UpdateSandbox sandbox;
        LoopbackHttpServer server;
        server.respondWith (LoopbackHttpServer::json (fresh));
        sandbox.writeSettings (c.lastAttempt, cached);

        {
            const UpdateCheck check (configFor (server.url ("/versions.json")));
            ASSERT_TRUE (check.waitForWorker (workerTimeoutMs));
            EXPECT_EQ (check.getAvailableVersion(), c.fetches ? "0.7.0" : "0.6.0");
        }

        EXPECT_EQ (server.getRequestCount(), c.fetches ? 1 : 0);
        EXPECT_EQ (sandbox.readSetting ("lastAttempt"), c.fetches ? std::optional<juce::String> (text (fixedNow)) : c.lastAttempt);
        EXPECT_EQ (sandbox.readSetting ("list"), c.fetches ? fresh : cached);

        if (c.fetches)
        {
            EXPECT_TRUE (server.getLastRequestLine().startsWith ("GET /versions.json HTTP/1.1"));
        }
    }
}

TEST (UpdateCheck, FailedRequestRecordsTheAttemptAndKeepsTheCache)
{
    const UpdateSandbox sandbox;

    int closedPort = 0;
    juce::String refused;
    {
        LoopbackHttpServer gone;
        refused = gone.url ("/versions.json");
        closedPort = refused.fromLastOccurrenceOf (":", false, false).getIntValue();
    }
    ASSERT_GT (closedPort, 0);

    const juce::String addresses[] = {
        refused,
        juce::URL (sandbox.root.getChildFile ("missing.json")).toString (false),
    };

    const auto cached = UpdateSandbox::manifest ("0.6.0", downloads);

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address);
        sandbox.writeSettings (std::nullopt, cached);

        {
            const UpdateCheck check (configFor (address));
            ASSERT_TRUE (check.waitForWorker (workerTimeoutMs));
            EXPECT_EQ (check.getAvailableVersion(), "0.6.0");
            EXPECT_EQ (check.getDownloadUrl(), downloads);
        }

        EXPECT_EQ (sandbox.readSetting ("lastAttempt"), text (fixedNow));
        EXPECT_EQ (sandbox.readSetting ("list"), cached);
    }
}

TEST (UpdateCheck, BadResponsesChangeNothing)
{
    const auto padTo = [] (int size) {
        // A valid manifest naming 0.7.0, padded with a field to exactly `size` bytes.
        const juce::String head = "{\"Kasmo Echo\": \"0.7.0\", \"download\": \"https://mirrowfen.audio/new\", \"pad\": \"";
        const juce::String tail = "\"}";
        return head + juce::String::repeatedString ("x", size - head.length() - tail.length()) + tail;
    };

    struct Case
    {
        const char* name;
        LoopbackHttpServer::Response response;
        bool taken;
    };

    const Case cases[] = {
        { "valid manifest", LoopbackHttpServer::json (UpdateSandbox::manifest ("0.7.0", "https://mirrowfen.audio/new")), true },
        { "valid manifest of exactly 1 MiB", LoopbackHttpServer::json (padTo (UpdateCheck::maxManifestBytes)), true },
        { "manifest one byte over 1 MiB", LoopbackHttpServer::json (padTo (UpdateCheck::maxManifestBytes + 1)), false },
        { "top-level array", LoopbackHttpServer::json ("[" + UpdateSandbox::manifest ("0.7.0") + "]"), false },
        { "truncated JSON", LoopbackHttpServer::json ("{\"Kasmo Echo\": \"0.7"), false },
        { "HTML error page", LoopbackHttpServer::html ("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>", 502), false },
        { "empty body", LoopbackHttpServer::json ({}), false },
        { "top-level string", LoopbackHttpServer::json ("\"0.7.0\""), false },
        // The framework's parser would recurse once per bracket and overflow the worker's stack.
        { "60 KB of opening brackets", LoopbackHttpServer::json (juce::String::repeatedString ("[", 60000)), false },
        { "a valid manifest nested 40 deep", LoopbackHttpServer::json ("{\"Kasmo Echo\": \"0.7.0\", \"x\": " + juce::String::repeatedString ("[", 39) + juce::String::repeatedString ("]", 39) + "}"), false },
        { "brackets inside strings do not count", LoopbackHttpServer::json ("{\"Kasmo Echo\": \"0.7.0\", \"download\": \"https://mirrowfen.audio/new\", \"note\": \"" + juce::String::repeatedString ("[{", 100) + "\\\"]\"}"), true },
    };

    const auto cached = UpdateSandbox::manifest ("0.6.0", downloads);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const UpdateSandbox sandbox;
        LoopbackHttpServer server;
        server.respondWith (c.response);
        sandbox.writeSettings (std::nullopt, cached);

        {
            const UpdateCheck check (configFor (server.url ("/versions.json")));
            ASSERT_TRUE (check.waitForWorker (workerTimeoutMs));
            EXPECT_EQ (check.getAvailableVersion(), c.taken ? "0.7.0" : "0.6.0");
            EXPECT_EQ (check.getDownloadUrl(), c.taken ? "https://mirrowfen.audio/new" : downloads);
        }

        EXPECT_EQ (server.getRequestCount(), 1);
        EXPECT_EQ (sandbox.readSetting ("lastAttempt"), text (fixedNow));

        const auto list = sandbox.readSetting ("list");
        ASSERT_TRUE (list.has_value());
        EXPECT_TRUE (c.taken ? *list == juce::String (c.response.body)
                             : *list == cached);
    }
}

TEST (UpdateCheck, EnvironmentAddressIsFetchedOnEveryCreationAndWritesNothing)
{
    const UpdateSandbox sandbox;
    LoopbackHttpServer server;
    server.respondWith (LoopbackHttpServer::json (UpdateSandbox::manifest ("0.6.0", downloads)));

    // A recent attempt and a cached 0.7.0: neither may matter while the variable is set.
    sandbox.writeSettings (text (fixedNow - hourMs), UpdateSandbox::manifest ("0.7.0"));
    const auto settingsBefore = sandbox.settingsFile().loadFileAsString();

    UpdateSandbox::setEnvironment (UpdateCheck::environmentVariable, server.url ("/env/versions.json"));

    for (int creation = 1; creation <= 2; ++creation)
    {
        const UpdateCheck check (configFor ("file:///nonexistent/default.json"));
        ASSERT_TRUE (check.waitForWorker (workerTimeoutMs));
        EXPECT_EQ (check.getAvailableVersion(), "0.6.0");
        EXPECT_EQ (check.getDownloadUrl(), downloads);
        EXPECT_EQ (server.getRequestCount(), creation);
        EXPECT_TRUE (server.getLastRequestLine().startsWith ("GET /env/versions.json "));
    }

    // A "file" address is read from disk afresh by each new instance.
    const auto manifestFile = sandbox.writeFile ("env.json", UpdateSandbox::manifest ("0.8.0"));
    UpdateSandbox::setEnvironment (UpdateCheck::environmentVariable, manifestFile);

    for (const auto* version : { "0.8.0", "0.9.1" })
    {
        sandbox.writeFile ("env.json", UpdateSandbox::manifest (version));
        const UpdateCheck check (configFor ("file:///nonexistent/default.json"));
        ASSERT_TRUE (check.waitForWorker (workerTimeoutMs));
        EXPECT_EQ (check.getAvailableVersion(), version);
    }

    EXPECT_EQ (sandbox.settingsFile().loadFileAsString(), settingsBefore);
}

TEST (UpdateCheck, SharedInstanceLivesFromFirstHolderToLast)
{
    const UpdateSandbox sandbox;
    LoopbackHttpServer server;
    server.respondWith (LoopbackHttpServer::json (UpdateSandbox::manifest ("0.6.0")));
    UpdateSandbox::setEnvironment (UpdateCheck::environmentVariable, server.url ("/versions.json"));

    {
        const juce::SharedResourcePointer<UpdateCheck> first;
        const juce::SharedResourcePointer<UpdateCheck> second;
        EXPECT_EQ (&first.get(), &second.get());
        ASSERT_TRUE (first->waitForWorker (workerTimeoutMs));
    }

    {
        const juce::SharedResourcePointer<UpdateCheck> again;
        ASSERT_TRUE (again->waitForWorker (workerTimeoutMs));
    }

    EXPECT_EQ (server.getRequestCount(), 2);
}

//==============================================================================
TEST (UpdateCheck, PublishesOnlyNewerVersions)
{
    const UpdateSandbox sandbox;
    sandbox.writeSettings (text (fixedNow), std::nullopt);
    UpdateCheck check (configFor ("file:///nonexistent/versions.json"));
    ASSERT_TRUE (check.waitForWorker (0)); // a recent attempt: no worker

    struct Case
    {
        juce::String versionJson; // the manifest's "Kasmo Echo" value as JSON
        juce::String published;
    };

    const Case cases[] = {
        { "\"0.5.10\"", "0.5.10" },
        { "\"0.6\"", "0.6" },
        { "\"1\"", "1" },
        { "\"0.5.2.1\"", "0.5.2.1" },
        { "\" 0.6 \"", " 0.6 " }, // compared trimmed, published as written
        { "1.2", "1.2" },         // a JSON number reads as its text
        { "\"99999999999999999999999.0\"", "99999999999999999999999.0" },
        { "\"0.5.2\"", "" },
        { "\"0.5.2.0\"", "" },
        { "\"0.5.1\"", "" },
        { "\"0.5.2-beta\"", "" },
        { "\"0.5\"", "" },
        { "\"\"", "" },
        { "\"beta\"", "" },
        { "\"-1.0\"", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.versionJson);
        check.apply ("{\"Kasmo Echo\": " + c.versionJson + ", \"download\": \"" + downloads + "\"}");
        EXPECT_EQ (check.getAvailableVersion(), c.published);
        EXPECT_EQ (check.getDownloadUrl(), downloads); // taken whether or not the version is newer
    }

    // Another product's entry, or none at all, means no newer version; a
    // manifest without "download" clears the address.
    check.apply ("{\"Kasmo Echo\": \"0.6.0\", \"download\": \"" + downloads + "\"}");
    check.apply ("{\"Other Plug-in\": \"9.0\"}");
    EXPECT_EQ (check.getAvailableVersion(), "");
    EXPECT_EQ (check.getDownloadUrl(), "");

    // A "download" that is an object or an array is no address, and reads
    // as none every time (the manifest fuzzer's finding, whose address came
    // out different on each reading).
    for (const auto* value : { "{\"a\": [[1, 2], {\"b\": [3]}]}", "[\"https://mirrowfen.audio/downloads\"]", "{}" })
    {
        const auto manifest = "{\"Kasmo Echo\": 2.2, \"download\": " + juce::String (value) + "}";
        check.apply (manifest);
        EXPECT_EQ (check.getAvailableVersion(), "2.2") << manifest;
        EXPECT_EQ (check.getDownloadUrl(), "") << manifest;
    }

    // Text that is not a JSON object leaves the published answer as it was.
    check.apply (UpdateSandbox::manifest ("0.6.0", downloads));
    for (const auto* bad : { "[{\"Kasmo Echo\": \"0.9\"}]", "{\"Kasmo Echo\": \"0.9", "<html>", "", "42" })
    {
        check.apply (bad);
        EXPECT_EQ (check.getAvailableVersion(), "0.6.0") << bad;
        EXPECT_EQ (check.getDownloadUrl(), downloads) << bad;
    }
}

TEST (UpdateCheck, DeeplyNestedManifestsAreIgnoredWithoutParsing)
{
    // Straight through apply(), as the cache is read at construction.
    const UpdateSandbox sandbox;
    UpdateCheck check (configFor ("file:///nonexistent/versions.json"));
    check.apply (UpdateSandbox::manifest ("0.6.0", downloads));

    for (const auto* opening : { "[", "{\"a\":" })
    {
        check.apply (juce::String::repeatedString (opening, 200000));
        EXPECT_EQ (check.getAvailableVersion(), "0.6.0");
        EXPECT_EQ (check.getDownloadUrl(), downloads);
    }

    // The framework's reader also takes strings in single quotes: a double
    // quote inside one opens no string, so the brackets after it still count.
    for (const auto* opening : { "['\"', ", "{\"a\": '\"', \"b\": " })
    {
        check.apply (opening + juce::String::repeatedString ("[", 200000));
        EXPECT_EQ (check.getAvailableVersion(), "0.6.0") << opening;
    }

    // A manifest with a little nesting of its own is still read.
    check.apply ("{\"Kasmo Echo\": \"0.7.0\", \"other\": {\"list\": [[1, 2], {\"x\": [3]}]}}");
    EXPECT_EQ (check.getAvailableVersion(), "0.7.0");
}

TEST (UpdateCheck, ManifestsWithNumbersTooLongForTheParserAreIgnored)
{
    // The framework's JSON reader gathers an integer in an int64 and an
    // exponent in an int, and overflows both: 20 digits, or an exponent of 10.
    const UpdateSandbox sandbox;
    UpdateCheck check (configFor ("file:///nonexistent/versions.json"));
    check.apply (UpdateSandbox::manifest ("0.6.0", downloads));

    const juce::String numbers[] = { "123456789012345678901234", "-99999999999999999999", "1e4294967297", "2.5E-12345678901",
                                     "1234567890123456" };

    for (const auto& number : numbers)
    {
        const auto manifest = "{\"Kasmo Echo\": \"0.9.0\", \"download\": \"https://elsewhere\", \"n\": " + number + "}";
        check.apply (manifest);
        EXPECT_EQ (check.getAvailableVersion(), "0.6.0") << manifest;
        EXPECT_EQ (check.getDownloadUrl(), downloads) << manifest;
    }

    // Numbers a manifest may really hold are read, and so are long digit
    // runs inside strings.
    check.apply ("{\"Kasmo Echo\": 0.7, \"released\": 1800000000000, \"size\": 1.5e6, \"id\": \"123456789012345678901234\"}");
    EXPECT_EQ (check.getAvailableVersion(), "0.7");
    check.apply ("{\"Kasmo Echo\": '0.8.0', \"note\": 'it\\'s [ \"here\" ]'}");
    EXPECT_EQ (check.getAvailableVersion(), "0.8.0");
}

//==============================================================================
TEST (UpdateCheckShutdown, TheDestructorWaitsForTheWorkersWholeExit)
{
    // A host may unload the plug-in's library as soon as the last window has
    // closed: once the destructor returns, no code of the worker may still
    // run, not even what follows its saying that it is done (the release of
    // its share of the state, the thread's own end). A slow last step stands
    // for that part of the exit here.
    for (const auto stuckOnASilentServer : { false, true })
    {
        SCOPED_TRACE (stuckOnASilentServer ? "a request cancelled mid-way" : "a request that ended");
        const UpdateSandbox sandbox;
        LoopbackHttpServer server;
        server.respondWith (stuckOnASilentServer ? LoopbackHttpServer::silent()
                                                 : LoopbackHttpServer::json (UpdateSandbox::manifest ("0.6.0", downloads)));

        std::atomic<bool> exitFinished { false };
        auto config = configFor (server.url ("/versions.json"));
        config.onWorkerExit = [&exitFinished] {
            juce::Thread::sleep (300);
            exitFinished = true;
        };

        auto check = std::make_unique<UpdateCheck> (config);
        ASSERT_TRUE (server.waitForRequests (1, workerTimeoutMs));
        if (! stuckOnASilentServer)
        {
            ASSERT_TRUE (check->waitForWorker (workerTimeoutMs));
        }

        check.reset();
        EXPECT_TRUE (exitFinished);
    }
}

TEST (UpdateCheckShutdown, SilentServerDoesNotHoldUpDestruction)
{
    const UpdateSandbox sandbox;
    LoopbackHttpServer server;
    server.respondWith (LoopbackHttpServer::silent());
    sandbox.writeSettings (std::nullopt, UpdateSandbox::manifest ("0.6.0", downloads));

    // The product's own waits: the request in flight is cancelled, so
    // destruction neither waits for the 8 s bound nor for the 5 s timeout.
    auto check = std::make_unique<UpdateCheck> (configFor (server.url ("/versions.json")));
    ASSERT_TRUE (server.waitForRequests (1, workerTimeoutMs));
    EXPECT_FALSE (check->waitForWorker (200)); // really stuck on the silent server
    EXPECT_EQ (check->getAvailableVersion(), "0.6.0");

    const auto start = juce::Time::getMillisecondCounter();
    check.reset();
    EXPECT_LT (elapsedMsSince (start), UpdateCheck::connectionTimeoutMs / 2);

    EXPECT_EQ (sandbox.readSetting ("lastAttempt"), text (fixedNow));
    EXPECT_EQ (sandbox.readSetting ("list"), UpdateSandbox::manifest ("0.6.0", downloads));
}

TEST (UpdateCheckShutdown, WorkerOutlivingItsCheckerEndsSafelyLater)
{
    // A named pipe with no writer blocks the worker in open(), where no cancel
    // reaches it, so the destructor has to give up after its bounded wait.
    const UpdateSandbox sandbox;
    const auto pipe = sandbox.root.getChildFile ("versions.json");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    auto config = configFor (juce::URL (pipe).toString (false));
    constexpr int shortWaitMs = 100;
    config.stopWaitMs = shortWaitMs;

    auto check = std::make_unique<UpdateCheck> (config);
    const auto start = juce::Time::getMillisecondCounter();
    check.reset();
    const auto destructionMs = elapsedMsSince (start);
    EXPECT_GE (destructionMs, shortWaitMs - 10);
    EXPECT_LT (destructionMs, 2000);

    // Release the orphaned worker: it wakes up in a state it still owns, sees
    // that it was asked to stop, drops the file without reading and ends.
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (workerTimeoutMs);
    int fd = -1;

    while ((fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) < 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    ASSERT_GE (fd, 0) << "the worker never opened the pipe";

    bool readerGone = false;

    while (! readerGone && juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd p { fd, POLLOUT, 0 };
        readerGone = ::poll (&p, 1, 50) > 0 && (p.revents & POLLERR) != 0;
    }

    ::close (fd);
    EXPECT_TRUE (readerGone);

    EXPECT_EQ (sandbox.readSetting ("lastAttempt"), text (fixedNow));
    EXPECT_EQ (sandbox.readSetting ("list"), std::nullopt);

    const UpdateCheck next (configFor ("file:///nonexistent/versions.json"));
    EXPECT_EQ (next.getAvailableVersion(), "");
    EXPECT_TRUE (next.waitForWorker (0));
}
