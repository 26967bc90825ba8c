// The update check's outside inputs: the manifest that comes from the network,
// and the two values it keeps in its settings file ("lastAttempt" and the
// cached manifest "list"), which it reads when it is created.
//
// An input is three parts separated by zero bytes: the settings' lastAttempt,
// their list, then a manifest handed to apply(). Each input writes a settings
// file in a private home, creates a checker there (whose worker, when it
// starts, finds no manifest at a local address that does not exist, so nothing
// touches the network), applies the manifest and destroys the checker, on a
// thread with a secondary thread's stack. Whatever is published is either
// nothing or a version newer than the plug-in's own.

#include "fuzz/FuzzSupport.h"
#include "zavrin/TextFromBytes.h"
#include "zavrin/UpdateCheck.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using fuzzsupport::check;
using zavrin::UpdateCheck;

namespace
{
constexpr juce::int64 fixedNow = 1800000000000LL;
constexpr int workerTimeoutMs = 10000;

juce::File home;

void removeHome()
{
    home.deleteRecursively();
}

/** The next part of the input, up to a zero byte or the end. */
juce::String nextPart (const uint8_t*& data, size_t& size)
{
    const auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const auto length = end != nullptr ? static_cast<size_t> (end - data) : size;
    const auto part = zavrin::textFromBytes (data, length);
    const auto used = end != nullptr ? length + 1 : length;
    data += used;
    size -= used;
    return part;
}

void writeSettings (const juce::String& lastAttempt, const juce::String& list)
{
    juce::XmlElement doc ("PROPERTIES");

    for (const auto& [key, value] : { std::pair<const char*, juce::String> { UpdateCheck::lastAttemptKey, lastAttempt },
                                      std::pair<const char*, juce::String> { UpdateCheck::listKey, list } })
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }

    const auto file = UpdateCheck::getSettingsFile();
    file.getParentDirectory().createDirectory();
    check (doc.writeTo (file), "cannot write the settings file");
}

void checkPublished (const UpdateCheck& checker, const char* when)
{
    const auto version = checker.getAvailableVersion();
    check (version.isEmpty() || UpdateCheck::isNewerVersion (version, UpdateCheck::getOwnVersion()),
           juce::String (when) + ": published " + version.quoted() + ", which is not newer than " + UpdateCheck::getOwnVersion());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // In memory where there is a place for it: the framework syncs every
    // file it writes to disk, and the settings are written for every input.
    const juce::File shm ("/dev/shm");
    home = (shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory))
               .getChildFile ("kasmo-manifest-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + "-" + juce::String (::getpid()));
    home.createDirectory();
    std::atexit (removeHome);

    ::setenv ("HOME", home.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    ::unsetenv (UpdateCheck::environmentVariable);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto lastAttempt = nextPart (data, size);
    const auto list = nextPart (data, size);
    const auto manifest = zavrin::textFromBytes (data, size);

    writeSettings (lastAttempt, list);

    UpdateCheck::Config config;
    config.defaultUrl = juce::URL (home.getChildFile ("no-manifest.json")).toString (false);
    config.clock = [] { return fixedNow; };

    fuzzsupport::runWithStack (fuzzsupport::secondaryThreadStackBytes, [&] {
        UpdateCheck checker (config);
        checkPublished (checker, "from the settings");
        check (checker.waitForWorker (workerTimeoutMs), "the worker did not end");

        checker.apply (manifest);
        checkPublished (checker, "from the manifest");

        // Publishing is a function of the manifest alone.
        const auto published = checker.getAvailableVersion();
        const auto publishedDownload = checker.getDownloadUrl();
        checker.apply (list);
        checker.apply (manifest);
        check (checker.getAvailableVersion() == published && checker.getDownloadUrl() == publishedDownload,
               "the same manifest published something else the second time");
    });

    return 0;
}
