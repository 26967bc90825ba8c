#pragma once

#include <juce_core/juce_core.h>

namespace zavrin
{

/**
    Where the maker's plug-ins keep what belongs to one user, shared by all
    of them and by every host: settings (the update check's cache, the
    window's zoom) and data (such as a user's own presets).

    On Linux these follow the desktop's convention rather than the
    framework's visible folder in the home directory:
    $XDG_CONFIG_HOME/Mirrowfen Audio for settings and
    $XDG_DATA_HOME/Mirrowfen Audio for data, with ~/.config and
    ~/.local/share when a variable is unset, empty or not an absolute path.
    Elsewhere both are the system's per-user application-support folder.

    Nothing is created here. Any thread.
*/
struct MakerFolders
{
    /** The folder's name, the maker's. */
    static constexpr const char* makerName = "Mirrowfen Audio";

    /** The maker's per-user settings folder. */
    static juce::File settings();

    /** The maker's per-user data folder. */
    static juce::File data();

    /** A settings file in the settings folder: name plus ".settings". */
    static juce::File settingsFile (const juce::String& name);
};

} // namespace zavrin
