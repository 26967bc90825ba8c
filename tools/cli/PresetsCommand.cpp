#include "PresetsCommand.h"

#include "FactoryPresets.h"
#include "HelpLayout.h"
#include "KasmoEchoProcessor.h"

namespace kasmo::cli
{

void PresetsCommand::run (std::ostream& out)
{
    const KasmoEchoProcessor processor;
    std::string text = "Factory presets (render with --preset NAME, then --set on top; hosts list them in their preset menus):\n";

    for (const auto& preset : kasmo::FactoryPresets::all())
    {
        juce::StringArray differences;

        for (const auto& setting : kasmo::FactoryPresets::differencesFromDefaults (preset, processor))
            differences.add (juce::String (setting.parameterId) + "=" + setting.text);

        text += "\n" + juce::String (preset.name).toStdString() + "\n  " + juce::String (preset.description).toStdString() + "\n  "
                + (differences.isEmpty() ? juce::String ("the defaults") : differences.joinIntoString (", ")).toStdString() + "\n";
    }

    out << HelpLayout::wrap (text, HelpLayout::width());
}

std::unique_ptr<ParsedCommand> PresetsCommand::addTo (CLI::App& program)
{
    auto command = std::make_unique<ParsedCommand> (program, "presets", "List the factory presets, with what each sets");
    command->setAction ([] (std::ostream& out, std::ostream&) { run (out); });
    return command;
}

} // namespace kasmo::cli
