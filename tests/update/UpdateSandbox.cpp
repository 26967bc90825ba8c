/*
 * Redirects the process environment into a fresh temporary folder, seeds and reads a settings file
 * there, and undoes the redirection on destruction. The environment belongs to the whole process,
 * so two instances must nest rather than overlap, or the wrong values are put back. Settings go
 * straight to disk as XML, which lets a test supply or inspect cached data without involving the
 * checker.
 */
#include "update/UpdateSandbox.h"

#include <cstdlib>

UpdateSandbox::UpdateSandbox()
    // Unique per instance: ctest runs test processes side by side.
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-update-test-" + juce::Uuid().toString())),
      savedHome (getEnvironment ("HOME")),
      savedConfigHome (getEnvironment ("XDG_CONFIG_HOME")),
      savedUpdateUrl (getEnvironment (zavrin::UpdateCheck::environmentVariable))
{
    // The old values were already read in the initialiser list; reading them after these calls
    // would save the sandbox's own paths.
    root.createDirectory();
    setEnvironment ("HOME", root.getChildFile ("home").getFullPathName());
    setEnvironment ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName());
    setEnvironment (zavrin::UpdateCheck::environmentVariable, std::nullopt);
}

UpdateSandbox::~UpdateSandbox()
{
    // A variable that was unset before comes back as nullopt and is removed again, not left as an
    // empty string.
    setEnvironment ("HOME", savedHome);
    setEnvironment ("XDG_CONFIG_HOME", savedConfigHome);
    setEnvironment (zavrin::UpdateCheck::environmentVariable, savedUpdateUrl);
    root.deleteRecursively();
}

juce::File UpdateSandbox::settingsFile() const
{
    return root.getChildFile ("config/Mirrowfen Audio/UpdateCheck.settings");
}

void UpdateSandbox::writeSettings (std::optional<juce::String> lastAttempt, std::optional<juce::String> list) const
{
    // The layout is that of a juce::PropertiesFile: VALUE elements with name and val attributes.
    juce::XmlElement doc ("PROPERTIES");

    const auto add = [&doc] (const char* key, const std::optional<juce::String>& value) {
        if (value.has_value())
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", *value);
        }
    };

    add (zavrin::UpdateCheck::lastAttemptKey, lastAttempt);
    add (zavrin::UpdateCheck::listKey, list);

    // The constructor creates just the root, so the nested folders must exist before the write.
    settingsFile().getParentDirectory().createDirectory();
    doc.writeTo (settingsFile());
}

std::optional<juce::String> UpdateSandbox::readSetting (const juce::String& key) const
{
    // A missing file, broken XML or another root tag gives a null document and ends at nullopt.
    if (auto doc = juce::parseXMLIfTagMatches (settingsFile(), "PROPERTIES"))
        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == key)
                return e->getStringAttribute ("val");

    return std::nullopt;
}

juce::String UpdateSandbox::writeFile (const juce::String& name, const juce::String& text) const
{
    const auto file = root.getChildFile (name);
    file.replaceWithText (text);
    return juce::URL (file).toString (false);
}

void UpdateSandbox::setEnvironment (const char* name, const std::optional<juce::String>& value)
{
    if (value.has_value())
        ::setenv (name, value->toRawUTF8(), 1);
    else
        ::unsetenv (name);
}

std::optional<juce::String> UpdateSandbox::getEnvironment (const char* name)
{
    if (const auto* value = std::getenv (name))
        return juce::String::fromUTF8 (value);

    return std::nullopt;
}

juce::String UpdateSandbox::manifest (const juce::String& version, const juce::String& download)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("Kasmo Echo", version);

    if (download.isNotEmpty())
        object->setProperty ("download", download);

    // The var takes over the released object by reference count and frees it.
    return juce::JSON::toString (juce::var (object.release()), true);
}
