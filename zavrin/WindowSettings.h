#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zavrin
{

/**
    The window's one per-user setting: the zoom the user last chose from the
    window's menu. It lives in its own small file, "Window.settings", in the
    maker's per-user settings folder beside the update check's settings, so
    that every new window of every host opens at the size the user chose.

    The file is read as any value from outside (SettingsFile): a file that is
    missing, unreadable, larger than any real one, not XML of ours, or that
    holds a zoom that is not a plain number within the window's range
    (negative, huge, NaN) means that no zoom was chosen. Whatever stands at
    the file's place and is not a settings file of ours (a folder, a file of
    another kind) is left as it is: the zoom is then not remembered.

    Message thread; the file is read and written at once, never in the
    background.
*/
class WindowSettings
{
public:
    /** The key that holds the zoom. */
    static constexpr const char* zoomKey = "zoom";

    /** A real file is a few hundred bytes; anything larger is not read. */
    static constexpr juce::int64 maxFileBytes = 64 * 1024;

    /** "Window.settings" in the maker's per-user settings folder. */
    static juce::File getDefaultFile();

    explicit WindowSettings (juce::File settingsFile = getDefaultFile());

    /** The zoom the user chose, or nothing when there is no usable one. */
    std::optional<double> getZoom() const;

    /** Remembers a chosen zoom. Fails, changing nothing, for a zoom outside
        the window's range and when the file cannot be written; the result's
        message then says why, for the user. */
    juce::Result setZoom (double zoom);

private:
    juce::File file;
};

} // namespace zavrin
