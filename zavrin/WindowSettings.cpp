#include "WindowSettings.h"

#include "UpdateCheck.h"
#include "WindowScale.h"

#include <juce_data_structures/juce_data_structures.h>

namespace zavrin
{
namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Window";
    o.filenameSuffix = ".settings";
    o.folderName = "Mirrowfen Audio";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = -1;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

bool isSmallFile (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() <= WindowSettings::maxFileBytes;
}
} // namespace

juce::File WindowSettings::getDefaultFile()
{
    const auto options = settingsOptions();
    return UpdateCheck::getSettingsFile().getSiblingFile (options.applicationName + options.filenameSuffix);
}

WindowSettings::WindowSettings (juce::File settingsFile)
    : file (std::move (settingsFile))
{
}

std::optional<double> WindowSettings::getZoom() const
{
    if (! isSmallFile (file))
        return {};

    const juce::PropertiesFile properties (file, settingsOptions());

    if (! properties.containsKey (zoomKey))
        return {};

    const auto zoom = WindowScale::parseNumber (properties.getValue (zoomKey));

    if (! zoom.has_value() || ! WindowScale::isUsableZoom (*zoom))
        return {};

    return zoom;
}

bool WindowSettings::setZoom (double zoom)
{
    if (! WindowScale::isUsableZoom (zoom))
        return false;

    if (! file.getParentDirectory().createDirectory())
        return false;

    // A file that cannot be read as settings is replaced rather than kept.
    if (file.exists() && ! isSmallFile (file) && ! file.deleteRecursively())
        return false;

    juce::PropertiesFile properties (file, settingsOptions());
    properties.setValue (zoomKey, zoom);
    return properties.save();
}

} // namespace zavrin
