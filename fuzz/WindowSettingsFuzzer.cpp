// The window's settings file, which anyone may have written or broken: each
// input is the whole of Window.settings, in a private folder.
//
// Reading it gives no zoom or a zoom within the window's range, in bounded
// time (libFuzzer's -timeout stops a reader that loops). Saving a zoom then
// either succeeds and reads back, when the file was a settings file of ours
// or nothing, or fails and leaves the file exactly as it was.

#include "fuzz/FuzzSupport.h"
#include "zavrin/SettingsFile.h"
#include "zavrin/WindowScale.h"
#include "zavrin/WindowSettings.h"

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

using fuzzsupport::check;
using zavrin::WindowSettings;

namespace
{
juce::File folder;

void removeFolder()
{
    folder.deleteRecursively();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const juce::File shm ("/dev/shm");
    folder = (shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory))
                 .getChildFile ("kasmo-window-settings-fuzz-" + juce::String (::getpid()));
    folder.createDirectory();
    std::atexit (removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = folder.getChildFile ("Window.settings");
    check (file.replaceWithData (data, size), "cannot write the settings file");

    const auto zoom = WindowSettings (file).getZoom();
    check (! zoom.has_value() || zavrin::WindowScale::isUsableZoom (*zoom), "an unusable zoom: " + juce::String (zoom.value_or (0.0)));

    const auto wasOurs = zavrin::SettingsFile (file, WindowSettings::maxFileBytes).getFound() != zavrin::SettingsFile::Found::notOurs;
    const auto saved = WindowSettings (file).setZoom (1.5);

    if (wasOurs)
    {
        check (saved.wasOk(), "a settings file of ours could not be saved: " + saved.getErrorMessage());
        check (WindowSettings (file).getZoom() == 1.5, "the saved zoom does not read back");
    }
    else
    {
        juce::MemoryBlock after;
        check (! saved.wasOk(), "a file that is not ours was replaced");
        check (file.loadFileAsData (after) && after.getSize() == size && (size == 0 || std::memcmp (after.getData(), data, size) == 0),
               "a file that is not ours was changed");
    }

    file.deleteFile();
    return 0;
}
