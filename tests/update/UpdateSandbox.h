#pragma once

#include "zavrin/UpdateCheck.h"

#include <optional>

/**
    A private home for one test: HOME and XDG_CONFIG_HOME point into a fresh
    temporary folder and ZAVRIN_UPDATE_URL is unset; the destructor puts the
    previous environment back and deletes the folder.
*/
class UpdateSandbox
{
public:
    UpdateSandbox();
    ~UpdateSandbox();

    /** The file the checker is expected to use in this sandbox. */
    juce::File settingsFile() const;

    /** Writes the settings file; a key given as nullopt is left out. */
    void writeSettings (std::optional<juce::String> lastAttempt, std::optional<juce::String> list) const;

    /** The value stored under `key`, or nullopt when the file lacks it. */
    std::optional<juce::String> readSetting (const juce::String& key) const;

    /** Writes `text` to a file in the sandbox and returns its "file" address. */
    juce::String writeFile (const juce::String& name, const juce::String& text) const;

    static void setEnvironment (const char* name, const std::optional<juce::String>& value);
    static std::optional<juce::String> getEnvironment (const char* name);

    /** A manifest listing `version` for this plug-in and, when given, a downloads page. */
    static juce::String manifest (const juce::String& version, const juce::String& download = {});

    const juce::File root;

private:
    std::optional<juce::String> savedHome, savedConfigHome, savedUpdateUrl;
};
