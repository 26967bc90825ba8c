#include "zavrin/SettingsFile.h"

#include "zavrin/GuardedXml.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavrin
{
namespace
{
const char* const documentTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

/** A settings document is a root, its values and, in files written by the
    framework's own settings class, a value's XML: nothing deeper is real. */
constexpr int maxDepth = 8;

/** What stands at a file's place, and the values it holds when it is ours. */
SettingsFile::Found inspect (const juce::File& file, juce::int64 maxBytes, std::map<juce::String, juce::String>* values)
{
    // Opened without waiting (a pipe with no writer would block a read for
    // ever), then looked at for what it is.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (descriptor < 0)
        return errno == ENOENT ? SettingsFile::Found::nothing : SettingsFile::Found::notOurs;

    juce::MemoryBlock bytes;
    struct stat status
    {
    };

    auto readable = ::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode) && status.st_size <= maxBytes;

    if (readable && status.st_size == 0)
    {
        ::close (descriptor);
        return SettingsFile::Found::nothing;
    }

    while (readable)
    {
        char chunk[4096];
        const auto got = ::read (descriptor, chunk, sizeof (chunk));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
        {
            readable = got == 0;
            break;
        }

        bytes.append (chunk, static_cast<size_t> (got));
        readable = static_cast<juce::int64> (bytes.getSize()) <= maxBytes;
    }

    ::close (descriptor);

    const auto document = readable ? GuardedXml::parse (bytes.getData(), bytes.getSize(), maxDepth) : nullptr;

    if (document == nullptr || ! document->hasTagName (documentTag))
        return SettingsFile::Found::notOurs;

    if (values != nullptr)
    {
        for (const auto* e : document->getChildWithTagNameIterator (valueTag))
        {
            const auto name = e->getStringAttribute (nameAttribute);

            // The framework's settings class keeps a value that looked like
            // XML as that XML, in place of "val": no value of the maker's ever
            // does, and the framework's writer of it as a line of text passes
            // a null pointer on for some elements, so such a value is not read.
            if (name.isNotEmpty() && e->hasAttribute (valueAttribute))
                (*values)[name] = e->getStringAttribute (valueAttribute);
        }
    }

    return SettingsFile::Found::settings;
}
} // namespace

SettingsFile::SettingsFile (juce::File settingsFile, juce::int64 maxFileBytes)
    : file (std::move (settingsFile)),
      maxBytes (maxFileBytes)
{
    found = inspect (file, maxBytes, &values);
}

bool SettingsFile::containsKey (const juce::String& key) const
{
    return values.find (key) != values.end();
}

juce::String SettingsFile::getValue (const juce::String& key, const juce::String& fallback) const
{
    const auto entry = values.find (key);
    return entry != values.end() ? entry->second : fallback;
}

void SettingsFile::setValue (const juce::String& key, const juce::String& value)
{
    values[key] = value;
}

juce::Result SettingsFile::save()
{
    const auto target = file.isSymbolicLink() ? file.getLinkedTarget() : file;

    // Looked at again: whatever stands there now must still be ours to replace.
    if (inspect (target, maxBytes, nullptr) == Found::notOurs)
        return juce::Result::fail (target.getFullPathName() + " is not a settings file; it was left as it is and nothing was saved");

    const auto folder = target.getParentDirectory().createDirectory();

    if (folder.failed())
        return juce::Result::fail ("cannot make the folder " + target.getParentDirectory().getFullPathName() + ": " + folder.getErrorMessage());

    juce::XmlElement document (documentTag);

    for (const auto& [key, value] : values)
    {
        auto* e = document.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, key);
        e->setAttribute (valueAttribute, value);
    }

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        const auto written = ! out.failedToOpen() && out.writeText (document.toString(), false, false, "\n");
        out.flush();

        if (! written || out.getStatus().failed())
            return juce::Result::fail ("cannot write into " + target.getParentDirectory().getFullPathName() + ": " + out.getStatus().getErrorMessage());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + target.getFullPathName());

    found = Found::settings;
    return juce::Result::ok();
}

} // namespace zavrin
