/*
 * Joins the factory presets and the user's folder into one list for a processor. The processor
 * itself holds the current preset's name, so nothing here remembers which preset is loaded;
 * saving, renaming and removing keep that name in step with the folder. To tell whether the
 * parameters have moved, the current preset's values are kept together with its name. Methods that
 * list, load or write presets mark that copy stale, and the next comparison reads it again.
 */
#include "PresetLibrary.h"

#include <cmath>

namespace kasmo
{
namespace
{
/** A parameter further from the preset than this (of its travel) has changed. */
constexpr float changedBy = 1.0e-4f;
} // namespace

// The check handed to userPresets refers to the processor, so the processor must outlive this
// object. A file's bytes count as a preset when the processor can read values from them.
PresetLibrary::PresetLibrary (KasmoEchoProcessor& p, juce::File userFolder)
    : processor (p),
      userPresets ([&p] (const juce::MemoryBlock& state) { return p.valuesInState (state.getData(), state.getSize()).has_value(); },
                   std::move (userFolder))
{
}

juce::String PresetLibrary::nameProblem (const juce::String& name)
{
    if (FactoryPresets::find (name) != nullptr)
        return "\"" + name.trim() + "\" is the name of a factory preset.";

    return UserPresets::nameProblem (name);
}

std::vector<PresetLibrary::Item> PresetLibrary::items()
{
    std::vector<Item> all;

    for (const auto& preset : FactoryPresets::all())
        all.push_back ({ preset.name, true, {}, false });

    for (const auto& entry : userPresets.list())
        all.push_back ({ entry.name, false, entry.problem, FactoryPresets::find (entry.name) != nullptr });

    // The folder may have changed since the values were kept, so the next comparison must not rely
    // on them.
    cacheValid = false;
    return all;
}

bool PresetLibrary::load (const juce::String& name)
{
    // The factory presets are asked first, so a user's preset that shares a name with one is never
    // reached.
    if (const auto* preset = FactoryPresets::find (name))
    {
        FactoryPresets::applyTo (*preset, processor);
        cacheValid = false;
        return true;
    }

    const auto entry = userPresets.find (name);

    if (! entry.has_value())
        return false;

    const auto values = processor.valuesInState (entry->state.getData(), entry->state.getSize());

    if (! values.has_value())
        return false;

    processor.applyPreset (entry->name, *values);
    cacheValid = false;
    return true;
}

bool PresetLibrary::step (int delta)
{
    std::vector<juce::String> names;

    for (const auto& item : items())
        if (item.canLoad())
            names.push_back (item.name);

    if (names.empty())
        return false;

    const auto current = getCurrentName();
    const auto count = static_cast<int> (names.size());
    auto at = -1;

    // An exact match replaces an earlier one that differs in letter case; a match in another case
    // counts only while nothing has been found.
    for (int i = 0; i < count; ++i)
        if (names[static_cast<size_t> (i)] == current || (at < 0 && names[static_cast<size_t> (i)].equalsIgnoreCase (current)))
            at = i;

    // Adding count before the second remainder keeps the index from being negative: with 5 names,
    // at 0 and delta -1, the first remainder is -1, plus 5 is 4, the last name. Without a match, a
    // step forward takes index 0 and a step back count - 1.
    const auto next = at < 0 ? (delta > 0 ? 0 : count - 1) : ((at + delta) % count + count) % count;
    return load (names[static_cast<size_t> (next)]);
}

juce::Result PresetLibrary::saveAs (const juce::String& name)
{
    if (const auto problem = nameProblem (name); problem.isNotEmpty())
        return juce::Result::fail (problem);

    // The state saved names its own preset, so that loading it in a host
    // shows the name too.
    const auto previous = processor.getPresetName();
    processor.setPresetName (name);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto saved = userPresets.save (name, state);

    // The name was set before the write, so a failed save has to put the old one back, or the
    // processor would name a preset that was not stored.
    if (saved.failed())
        processor.setPresetName (previous);

    cacheValid = false;
    return saved;
}

// Searches the folder anew, so the answer turns false once the file is gone or no longer readable.
// save, rename and remove all start with this test.
bool PresetLibrary::isCurrentUserPreset()
{
    const auto name = getCurrentName();
    return name.isNotEmpty() && FactoryPresets::find (name) == nullptr && userPresets.find (name).has_value();
}

juce::Result PresetLibrary::save()
{
    if (! isCurrentUserPreset())
        return juce::Result::fail ("Only a preset of your own can be saved over; choose Save as… to name a new one.");

    return saveAs (getCurrentName());
}

juce::Result PresetLibrary::rename (const juce::String& newName)
{
    if (! isCurrentUserPreset())
        return juce::Result::fail ("Only a preset of your own can be renamed.");

    // Asked here although UserPresets checks the name too, because only this check knows the
    // factory names.
    if (const auto problem = nameProblem (newName); problem.isNotEmpty())
        return juce::Result::fail (problem);

    const auto renamed = userPresets.rename (getCurrentName(), newName);

    // A preset is known by its file's name; the name its state holds is
    // what a host shows after loading that state alone.
    if (renamed.wasOk())
        processor.setPresetName (newName);

    cacheValid = false;
    return renamed;
}

juce::Result PresetLibrary::remove()
{
    if (! isCurrentUserPreset())
        return juce::Result::fail ("Only a preset of your own can be deleted.");

    const auto removed = userPresets.remove (getCurrentName());

    if (removed.wasOk())
        processor.setPresetName ({});

    cacheValid = false;
    return removed;
}

// The reference is to cachedValues, so its contents change at the next reading. An empty result is
// kept as well: a preset that cannot be found is not searched for in the folder on every call.
const std::optional<KasmoEchoProcessor::ParameterValues>& PresetLibrary::valuesOfCurrent()
{
    const auto name = getCurrentName();

    if (cacheValid && name == cachedName)
        return cachedValues;

    cachedName = name;
    cacheValid = true;
    cachedValues.reset();

    if (name.isEmpty())
        return cachedValues;

    if (const auto* preset = FactoryPresets::find (name))
        cachedValues = FactoryPresets::valuesFor (*preset, processor);
    else if (const auto entry = userPresets.find (name))
        cachedValues = processor.valuesInState (entry->state.getData(), entry->state.getSize());

    return cachedValues;
}

bool PresetLibrary::isChanged()
{
    const auto& preset = valuesOfCurrent();

    if (! preset.has_value())
        return false;

    const auto now = processor.currentValues();

    // A parameter the preset holds no value for is passed over, and a missing current value counts
    // as 0. With a preset value of 0.5, a current 0.50005 is unchanged and 0.5002 is changed.
    for (size_t i = 0; i < preset->size() && i < now.size(); ++i)
        if ((*preset)[i].has_value() && std::abs (*(*preset)[i] - now[i].value_or (0.0f)) > changedBy)
            return true;

    return false;
}

} // namespace kasmo
