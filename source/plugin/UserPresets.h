#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace kasmo
{

/**
    The user's own presets, one file each, named after the preset, in the
    maker's per-user data folder ($XDG_DATA_HOME/Mirrowfen Audio/Kasmo
    Echo/Presets, ~/.local/share/… by default): shared by every host, the
    Standalone and the command line. A file holds the plug-in's saved state,
    exactly what a host keeps and what `kasmo-echo --save-state` writes.

    The folder is read each time it is listed, so that a file added by hand
    or by another instance shows. Its files are outside input: one that
    cannot be read as a preset (empty, cut short, another plug-in's state,
    huge, a folder, a link that leads out of the folder, no permission, a
    name that is no text) is listed with what is wrong and is never loaded,
    replaced, renamed or removed here. Presets are written whole under a
    hidden name and renamed into place: two instances saving the same name
    at once leave one whole file.

    Message thread or any other but the audio thread; no state of its own
    beyond the folder.
*/
class UserPresets
{
public:
    /** The ending of a preset's file name. */
    static constexpr const char* fileExtension = ".kasmopreset";

    /** A saved state is about a kilobyte; no preset is near this. */
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** The longest name, in characters. */
    static constexpr int maxNameLength = 100;

    /** Tells whether a file's bytes are a state this plug-in would load. */
    using StateCheck = std::function<bool (const juce::MemoryBlock&)>;

    /** The presets folder in the maker's per-user data folder. */
    static juce::File defaultFolder();

    explicit UserPresets (StateCheck isState, juce::File folder = defaultFolder());

    const juce::File& getFolder() const noexcept { return folder; }

    /** A preset file as the folder holds it. */
    struct Entry
    {
        juce::String name;
        juce::File file;
        /** The saved state; empty when it cannot be loaded. */
        juce::MemoryBlock state;
        /** Why it cannot be loaded, for the user; empty when it can. */
        juce::String problem;

        bool isReadable() const noexcept { return problem.isEmpty(); }
    };

    /** Every preset in the folder now, by name in the order people read
        lists (letter case and numbers as a person counts them). */
    std::vector<Entry> list() const;

    /** The readable preset of that name, exactly, if there is one. */
    std::optional<Entry> find (const juce::String& name) const;

    /** Why a name cannot be a preset's, in a sentence for the user; empty
        when it can. Any Unicode text goes, but not: nothing at all, white
        space at either end, a path separator (/ \ :), a control character,
        a leading point, a name the file systems reserve (CON, NUL, COM1 …),
        or more than maxNameLength characters. */
    static juce::String nameProblem (const juce::String& name);

    /** Saves a state as the preset of that name, replacing one of that name
        that is a readable preset. */
    juce::Result save (const juce::String& name, const juce::MemoryBlock& state) const;

    /** Gives a readable preset another name, one no preset has. */
    juce::Result rename (const juce::String& from, const juce::String& to) const;

    /** Moves a readable preset to the desktop's trash (or deletes it where
        there is none). */
    juce::Result remove (const juce::String& name) const;

private:
    juce::File fileFor (const juce::String& name) const;

    StateCheck isState;
    juce::File folder;
};

} // namespace kasmo
