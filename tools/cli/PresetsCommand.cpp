/*
 * Lists the factory presets and then the user's own as text on a stream. run collects the two
 * lists in separate strings, because the folder's path has to go between them without passing
 * through the wrapping. addTo registers run as the command's action; no state is kept between
 * runs.
 */
#include "PresetsCommand.h"

#include "FactoryPresets.h"
#include "HelpLayout.h"
#include "KasmoEchoProcessor.h"
#include "PresetLibrary.h"

namespace kasmo::cli
{

void PresetsCommand::run (std::ostream& out)
{
    // One processor serves both the comparison with the defaults and the library below. It is
    // declared before the library, so it is destroyed after it.
    KasmoEchoProcessor processor;
    std::string text = "Factory presets (render with --preset NAME, then --set on top; hosts list them in their preset menus):\n";

    for (const auto& preset : kasmo::FactoryPresets::all())
    {
        juce::StringArray differences;

        for (const auto& setting : kasmo::FactoryPresets::differencesFromDefaults (preset, processor))
            differences.add (juce::String (setting.parameterId) + "=" + setting.text);

        // Settings of time=750 and mix=30% would read "time=750, mix=30%"; a preset without
        // differences reads "the defaults" rather than leaving an empty line.
        text += "\n" + juce::String (preset.name).toStdString() + "\n  " + juce::String (preset.description).toStdString() + "\n  "
                + (differences.isEmpty() ? juce::String ("the defaults") : differences.joinIntoString (", ")).toStdString() + "\n";
    }

    kasmo::PresetLibrary library (processor);
    const auto folder = library.getUserPresets().getFolder().getFullPathName().toStdString();
    std::string yours;

    for (const auto& item : library.items())
    {
        // The library's items include the factory presets, which are listed above already.
        if (item.factory)
            continue;

        yours += "\n" + item.name.toStdString();

        // Being hidden is tested first, so a preset that is both hidden and unreadable shows only
        // the first reason.
        if (item.hiddenByFactory)
            yours += "\n  hidden: the factory preset of this name wins, in the window and with --preset";
        else if (! item.canLoad())
            yours += "\n  cannot be read: " + item.problem.toStdString();

        yours += "\n";
    }

    // Both headings end in "in:", which the folder's line completes even when there are no presets
    // to list.
    text += yours.empty() ? "\nYour presets: none yet (save one from the window, or with render --save-preset NAME), in:\n"
                          : "\nYour presets (render with --preset NAME too), in:\n";

    // The folder on a line of its own, never wrapped: a path to copy.
    out << HelpLayout::wrap (text, HelpLayout::width()) << "  " << folder << "\n"
        << HelpLayout::wrap (yours, HelpLayout::width());
}

std::unique_ptr<ParsedCommand> PresetsCommand::addTo (CLI::App& program)
{
    auto command = std::make_unique<ParsedCommand> (program, "presets", "List the factory presets, with what each sets, then yours");
    command->setAction ([] (std::ostream& out, std::ostream&) { run (out); });
    return command;
}

} // namespace kasmo::cli
