/*
 * Brings a processor to the settings a command asks for: the preset first, then the saved state,
 * then each assignment, so that a later source overrides an earlier one. What makes the request
 * impossible is thrown as a CommandError, while what only makes the sound differ from the request
 * comes back as notes. settingsWithoutEffect() reads sync, division and Time back from the
 * processor, not from the options, so it needs applyTo() to have run first.
 */
#include "RenderSetup.h"

#include "CommandError.h"
#include "NearestName.h"
#include "OutputFile.h"
#include "ParameterAssignment.h"
#include "ParameterTexts.h"
#include "PresetLibrary.h"

#include <algorithm>
#include <cmath>

namespace kasmo::cli
{
namespace
{
/** The largest saved state read; the processor refuses larger blocks anyway. */
constexpr juce::int64 maxStateFileBytes = 4 * 1024 * 1024;

/** A number as short as it can be written: 96, 92.5. */
juce::String shortNumber (double value)
{
    // The zeros must go before the point: 96 is written "96.00", cut to "96." and then to "96".
    // The point also stops the first trim, so 100 does not shrink to "1".
    return juce::String (value, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

/** An output as messages name it. */
juce::String nameOf (const juce::String& output)
{
    return output == OutputFile::standardOutput ? juce::String ("standard output") : output;
}
} // namespace

juce::StringArray RenderSetup::applyTo (KasmoEchoProcessor& processor) const
{
    juce::StringArray notes;

    if (options.preset.has_value())
        loadPreset (processor, *options.preset);

    if (options.state.has_value())
        notes.addArray (loadState (processor, *options.state));

    for (const auto& text : options.assignments)
        ParameterAssignment (text).applyTo (processor);

    // Asked for last, since the preset, the state or an assignment may each change sync or
    // division. Without a limit to report the note is an empty string, which the next line
    // removes.
    notes.addIfNotAlreadyThere (syncedLimitNote (processor));
    notes.removeEmptyStrings();
    return notes;
}

void RenderSetup::loadPreset (KasmoEchoProcessor& processor, const juce::String& name)
{
    kasmo::PresetLibrary library (processor);
    std::vector<std::string> names;

    for (const auto& item : library.items())
    {
        // Caught before load(), so that the message can give the preset's own problem and its
        // folder. A user preset hidden by a factory one is passed over here, as the name then
        // means the factory preset.
        if (item.name == name && ! item.factory && ! item.hiddenByFactory && ! item.canLoad())
            throw CommandError (("your preset \"" + name + "\" cannot be used: " + item.problem + " (" + library.getUserPresets().getFolder().getFullPathName() + ")")
                                    .toStdString());

        names.push_back (item.name.toStdString());
    }

    if (! library.load (name))
        throw CommandError ("there is no preset \"" + name.toStdString() + "\"" + NearestName::suggestion (name.toStdString(), names) + " (kasmo-echo presets lists them)",
                            CommandError::usage);
}

// Empty when sync is off or the synced length fits; a length exactly at the limit fits too.
juce::String RenderSetup::syncedLimitNote (KasmoEchoProcessor& processor) const
{
    if (processor.apvts.getRawParameterValue ("sync")->load() < 0.5f)
        return {};

    const auto bpm = options.settings.bpm.value_or (KasmoEchoProcessor::defaultBpm);
    // The raw value of this parameter is the index of the chosen division, held as a float.
    const auto division = static_cast<int> (processor.apvts.getRawParameterValue ("division")->load());
    const auto length = KasmoEchoProcessor::syncedLengthMs (bpm, division);

    if (length <= KasmoEchoProcessor::maxSyncedMs)
        return {};

    return KasmoEchoProcessor::divisionNames()[division] + " at " + shortNumber (bpm) + " BPM is " + ParameterTexts::timeText (length)
           + "; Time is limited to " + ParameterTexts::timeText (KasmoEchoProcessor::maxSyncedMs);
}

juce::StringArray RenderSetup::settingsWithoutEffect (KasmoEchoProcessor& processor, const std::vector<RenderJob>& jobs) const
{
    juce::StringArray notes;
    const auto synced = processor.apvts.getRawParameterValue ("sync")->load() >= 0.5f;
    const auto bpm = options.settings.bpm.value_or (KasmoEchoProcessor::defaultBpm);
    const auto division = KasmoEchoProcessor::divisionNames()[static_cast<int> (processor.apvts.getRawParameterValue ("division")->load())];

    for (const auto& text : options.assignments)
    {
        const auto id = ParameterAssignment (text).getId();

        if (synced && id == "time")
            notes.add ("--set " + text + " has no effect: sync is on, so the delay is " + division + " at " + shortNumber (bpm) + " BPM");

        if (! synced && id == "division")
            notes.add ("--set " + text + " has no effect: sync is off, so the delay is Time's "
                       + processor.apvts.getParameter ("time")->getCurrentValueAsText());
    }

    // Only a tempo that was given is reported; the default that stands in for a missing one is
    // not.
    if (! synced && options.settings.bpm.has_value())
        notes.add ("--bpm " + shortNumber (bpm) + " has no effect: sync is off, so the delay follows no tempo (--set sync=on makes it)");

    // One lossy output is enough for the quality to count, so a mix of formats gives no note.
    const auto lossy = std::any_of (jobs.begin(), jobs.end(), [] (const RenderJob& job) { return SoundFormat::isLossy (job.format); });

    if (options.quality.has_value() && ! lossy)
        notes.add ("--quality " + shortNumber (*options.quality) + " has no effect: only Ogg Vorbis output has a quality, and "
                   + (jobs.size() == 1 ? nameOf (jobs.front().output) + " is " + SoundFormat::describe (jobs.front().format) : juce::String ("no output is Ogg Vorbis")));

    return notes;
}

juce::StringArray RenderSetup::loadState (KasmoEchoProcessor& processor, const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        throw CommandError ((path + " is a folder, not a saved state").toStdString());

    if (! file.existsAsFile())
        throw CommandError ((path + " does not exist").toStdString());

    // Checked before the file is read into memory; it also keeps the block's size well within the
    // int it is cast to below.
    if (file.getSize() > maxStateFileBytes)
        throw CommandError ((path + " is too large to be a saved state").toStdString());

    juce::MemoryBlock block;

    if (! file.loadFileAsData (block))
        throw CommandError ((path + " cannot be read").toStdString());

    // The processor says nothing when it refuses a state: a state it accepts
    // replaces its parameter tree.
    const auto before = processor.apvts.state;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    // ValueTree's == asks whether both refer to the same tree, not whether their contents match. A
    // state equal to the current settings therefore still counts as accepted.
    if (processor.apvts.state == before)
        throw CommandError ((path + " is not a Kasmo Echo state (the processor rejected it)").toStdString());

    // A value beyond a parameter's range (a state edited by hand) is held at
    // the range's end: said, since the sound is then not what the file says.
    juce::StringArray notes;

    // The block is parsed a second time because the processor holds only the limited values; the
    // file's own numbers are needed to tell the difference.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
    {
        for (const auto* element : xml->getChildIterator())
        {
            auto* parameter = processor.apvts.getParameter (element->getStringAttribute ("id"));
            const auto written = element->getStringAttribute ("value");
            const auto value = written.getDoubleValue();

            // Elements that name no known parameter, or carry no value, have nothing to compare.
            if (parameter == nullptr || ! element->hasAttribute ("value"))
                continue;

            const auto& range = parameter->getNormalisableRange();

            // Both ends belong to the range: with 0 to 100, a value of 100 passes and 150 gives a
            // note. NaN needs the separate test, since it compares false with either end.
            if (! std::isfinite (value) || value < range.start || value > range.end)
                notes.add (file.getFileName() + " holds " + element->getStringAttribute ("id") + "=" + written + ", outside "
                           + parameter->getName (64) + "'s range; it plays as " + parameter->getCurrentValueAsText());
        }
    }

    return notes;
}

} // namespace kasmo::cli
