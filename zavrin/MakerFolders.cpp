/*
 * Appends one folder name to a per-user base chosen at compile time: two separate XDG bases on
 * Linux and BSD, one shared base elsewhere. Nothing is cached, so the XDG variables are read again
 * on each call.
 */
#include "zavrin/MakerFolders.h"

#include "zavrin/TextFromBytes.h"

namespace zavrin
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
/** An XDG base folder: the variable's value when it is an absolute path,
    else the fallback under the home folder. */
juce::File xdgFolder (const char* variable, const char* fallbackUnderHome)
{
    const auto value = environmentText (variable);

    // Unset gives empty text, which fails this test as a relative path does; juce::File needs an
    // absolute one.
    if (value.startsWithChar ('/'))
        return juce::File (value);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackUnderHome);
}
#else
juce::File applicationSupport()
{
    // JUCE gives the user's Library folder on Apple systems, so the subfolder is added there.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
#if JUCE_MAC || JUCE_IOS
        .getChildFile ("Application Support")
#endif
        ;
}
#endif
} // namespace

juce::File MakerFolders::settings()
{
#if JUCE_LINUX || JUCE_BSD
    return xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile (makerName);
#else
    return applicationSupport().getChildFile (makerName);
#endif
}

juce::File MakerFolders::data()
{
#if JUCE_LINUX || JUCE_BSD
    return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile (makerName);
#else
    return applicationSupport().getChildFile (makerName);
#endif
}

juce::File MakerFolders::settingsFile (const juce::String& name)
{
    return settings().getChildFile (name + ".settings");
}

} // namespace zavrin
