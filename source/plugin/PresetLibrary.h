#pragma once

#include "FactoryPresets.h"
#include "KasmoEchoProcessor.h"
#include "UserPresets.h"

#include <optional>
#include <vector>

namespace kasmo
{

/**
    The presets a user chooses from, for one processor: the sixteen factory
    presets, then the user's own (UserPresets). It loads them the way a user
    turning the knobs would (KasmoEchoProcessor::applyPreset), saves, renames
    and removes the user's own, steps to the previous or next, and tells
    whether the parameters still are what the current preset set.

    A user's preset with a factory preset's name is listed, but the name
    stands for the factory preset: the window, the saved state and the
    command line all take the factory one. The window never saves under a
    factory name.

    Message thread.
*/
class PresetLibrary
{
public:
    explicit PresetLibrary (KasmoEchoProcessor& processor, juce::File userFolder = UserPresets::defaultFolder());

    /** A preset as a menu lists it. */
    struct Item
    {
        juce::String name;
        bool factory = false;
        /** Why a user's preset cannot be loaded; empty when it can. */
        juce::String problem;
        /** A user's preset hidden by the factory preset of its name. */
        bool hiddenByFactory = false;

        bool canLoad() const noexcept { return problem.isEmpty() && ! hiddenByFactory; }
    };

    /** The factory presets, then the user's, the folder read now. */
    std::vector<Item> items();

    /** Loads a preset by name: the factory one of that name, else the user's.
        False, changing nothing, when there is none that can be loaded. */
    bool load (const juce::String& name);

    /** Loads the preset before or after the current one (delta -1 or 1) among
        those that can be loaded, wrapping round; from no preset, the first or
        the last. */
    bool step (int delta);

    /** Saves the parameters as a user's preset of that name and makes it the
        current one. */
    juce::Result saveAs (const juce::String& name);

    /** Saves the parameters over the current user's preset. */
    juce::Result save();

    /** Renames the current user's preset. */
    juce::Result rename (const juce::String& newName);

    /** Moves the current user's preset to the trash; no preset is current then. */
    juce::Result remove();

    /** The current preset's name; empty for none. */
    juce::String getCurrentName() const { return processor.getPresetName(); }

    /** True when the current preset is one of the user's own that can be saved over. */
    bool isCurrentUserPreset();

    /** True when some parameter is no longer what the current preset set.
        False for no preset, or one that is no longer there. */
    bool isChanged();

    /** Why a name cannot be one a user saves under; empty when it can. */
    static juce::String nameProblem (const juce::String& name);

    const UserPresets& getUserPresets() const noexcept { return userPresets; }

private:
    /** The values the named preset sets, read again when the name changes. */
    const std::optional<KasmoEchoProcessor::ParameterValues>& valuesOfCurrent();

    KasmoEchoProcessor& processor;
    UserPresets userPresets;

    juce::String cachedName;
    bool cacheValid = false;
    std::optional<KasmoEchoProcessor::ParameterValues> cachedValues;
};

} // namespace kasmo
