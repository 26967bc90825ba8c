#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace zavrin
{

/**
    A small file of named text values, in the framework's settings format
    (a PROPERTIES element of VALUE elements, each a name and a "val"), which
    the maker's plug-ins use for what they remember per user.

    The file is outside input: anyone may have written it. It is read once,
    when the object is made, without following it into anything but a
    regular file (a folder, a pipe or a device is not read, and is never
    waited on), up to a size limit, and only as XML that the framework's
    reader may be given (GuardedXml). A file that fails any of this is "not
    ours": it reads as holding nothing and it is never replaced or deleted.

    Values are always written as attributes: the framework's own settings
    class parses every value that looks like XML when it saves, which a value
    from outside could make hang. A save writes the whole file under a
    temporary name beside it and renames it into place, so that a reader, or
    another process saving at the same time, sees one whole file or the
    other; a symbolic link is followed and its target replaced.

    Not thread-safe: one thread at a time.
*/
class SettingsFile
{
public:
    /** What was found at the file's place when it was read. */
    enum class Found
    {
        nothing,
        settings,
        notOurs
    };

    /** Reads the file, if it is there and no larger than maxBytes. */
    SettingsFile (juce::File file, juce::int64 maxBytes);

    Found getFound() const noexcept { return found; }
    const juce::File& getFile() const noexcept { return file; }

    bool containsKey (const juce::String& key) const;
    juce::String getValue (const juce::String& key, const juce::String& fallback = {}) const;
    void setValue (const juce::String& key, const juce::String& value);

    /** Writes every value. Fails, writing nothing, when what stands at the
        file's place is not ours, or the folder cannot be made or written; the
        result's message says why, in a sentence for the user. */
    juce::Result save();

private:
    juce::File file;
    juce::int64 maxBytes;
    Found found = Found::nothing;
    std::map<juce::String, juce::String> values;
};

} // namespace zavrin
