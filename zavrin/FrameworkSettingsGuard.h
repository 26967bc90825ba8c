#pragma once

#include <juce_core/juce_core.h>

namespace zavrin
{

/**
    A settings file that the framework's own settings class reads (the
    Standalone application's audio setup and state), looked at before the
    framework reads it: that reader trusts its input (GuardedXml says how),
    so a file it could not read safely is moved out of its way, renamed
    beside it, and the application starts with fresh settings.

    Message thread, before the framework opens the file.
*/
struct FrameworkSettingsGuard
{
    /** A real file holds an audio setup and a saved state: a few kilobytes. */
    static constexpr juce::int64 maxBytes = 4 * 1024 * 1024;

    /** The audio setup is stored as XML inside a value: a few levels. */
    static constexpr int maxDepth = 16;

    /** Sets the file aside when it cannot be read safely; what happened, for
        the user, or empty when the file stays as it is (or is not there). */
    static juce::String setAsideIfUnreadable (const juce::File& file);
};

} // namespace zavrin
