#include "zavrin/SettingsFile.h"

#include "zavrin/GuardedXml.h"
#include "zavrin/WholeFile.h"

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
    juce::MemoryBlock bytes;
    const auto found = WholeFile::read (file, maxBytes, bytes);

    if (found == WholeFile::Found::nothing || (found == WholeFile::Found::contents && bytes.isEmpty()))
        return SettingsFile::Found::nothing;

    const auto readable = found == WholeFile::Found::contents;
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

    juce::XmlElement document (documentTag);

    for (const auto& [key, value] : values)
    {
        auto* e = document.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, key);
        e->setAttribute (valueAttribute, value);
    }

    const auto text = document.toString();
    const auto written = WholeFile::replace (target, text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (written.failed())
        return written;

    found = Found::settings;
    return juce::Result::ok();
}

} // namespace zavrin
