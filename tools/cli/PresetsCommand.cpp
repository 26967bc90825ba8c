#include "PresetsCommand.h"

#include "FactoryPresets.h"
#include "KasmoEchoProcessor.h"

void PresetsCommand::run (std::ostream& out)
{
    const KasmoEchoProcessor processor;

    out << "Factory presets (render with --preset NAME, then --set on top; hosts list them in their preset menus):\n";

    for (const auto& preset : kasmo::FactoryPresets::all())
    {
        juce::StringArray differences;

        for (const auto& setting : kasmo::FactoryPresets::differencesFromDefaults (preset, processor))
            differences.add (juce::String (setting.parameterId) + "=" + setting.text);

        out << "\n"
            << preset.name << "\n"
            << "  " << preset.description << "\n"
            << "  " << (differences.isEmpty() ? juce::String ("the defaults") : differences.joinIntoString (", ")) << "\n";
    }
}
