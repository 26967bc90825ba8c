#pragma once

#include "RenderCommand.h"
#include "RenderJob.h"

namespace kasmo::cli
{

/**
    The processor's settings for every render of a command: the preset or
    the saved state, then the --set assignments, and the notes that
    tell what the processor holds otherwise than asked, or what a setting
    given cannot do in this render.
*/
class RenderSetup
{
public:
    explicit RenderSetup (const RenderCommand::Options& optionsToApply) : options (optionsToApply) {}

    /** Applies the settings; returns what the processor holds differently
        from what was asked for. Throws CommandError. */
    juce::StringArray applyTo (KasmoEchoProcessor& processor) const;

    /** The settings given that cannot act in these renders, each in one line:
        the time or the division that sync leaves aside, a tempo when nothing
        follows it, a quality that no output takes. */
    juce::StringArray settingsWithoutEffect (KasmoEchoProcessor& processor, const std::vector<RenderJob>& jobs) const;

    /** Loads a saved-state file into the processor. Throws CommandError when
        the file cannot be read or the processor does not accept it.

        @returns a note for each value in the file that the processor holds
                 at the end of its parameter's range instead
    */
    static juce::StringArray loadState (KasmoEchoProcessor& processor, const juce::File& file);

    /** Loads a preset by name: the factory one of that name, else the user's.
        Throws CommandError when there is none or it cannot be read. */
    static void loadPreset (KasmoEchoProcessor& processor, const juce::String& name);

private:
    /** A synced delay longer than the longest delay is held there: said,
        since the echoes then come sooner than the note asked for. */
    juce::String syncedLimitNote (KasmoEchoProcessor& processor) const;

    const RenderCommand::Options& options;
};

} // namespace kasmo::cli
