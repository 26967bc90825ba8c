/*
 * Keeps the zoom on disk and only the file's location in memory, so each call builds a new
 * SettingsFile. Both directions share WindowScale::isUsableZoom as their test.
 */
#include "WindowSettings.h"

#include "MakerFolders.h"
#include "PlainNumber.h"
#include "SettingsFile.h"
#include "WindowScale.h"

namespace zavrin
{

juce::File WindowSettings::getDefaultFile()
{
    return MakerFolders::settingsFile ("Window");
}

WindowSettings::WindowSettings (juce::File settingsFile)
    : file (std::move (settingsFile))
{
}

std::optional<double> WindowSettings::getZoom() const
{
    const SettingsFile settings (file, maxFileBytes);

    if (! settings.containsKey (zoomKey))
        return {};

    const auto zoom = PlainNumber::read (settings.getValue (zoomKey));

    // The order matters: the value is taken out only once it is known to exist.
    if (! zoom.has_value() || ! WindowScale::isUsableZoom (*zoom))
        return {};

    return zoom;
}

juce::Result WindowSettings::setZoom (double zoom)
{
    // Checked before the settings are opened, so a refused zoom leaves the stored one alone.
    if (! WindowScale::isUsableZoom (zoom))
        return juce::Result::fail ("a zoom of " + juce::String (zoom) + " lies outside the window's range");

    SettingsFile settings (file, maxFileBytes);
    settings.setValue (zoomKey, juce::String (zoom));
    return settings.save();
}

} // namespace zavrin
