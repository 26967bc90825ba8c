/*
 * Prints what a processor instance reports about itself: a table of its parameters, then its
 * latency, tail and channel layouts. The action set up in addTo passes run the rate given, or the
 * usual one. The table takes two passes, since the column widths depend on every row: the first
 * collects and measures, the second wraps and prints. The processor is prepared after that,
 * because the latency is read for a particular sample rate.
 */
#include "InfoCommand.h"

#include "ArgumentText.h"
#include "EchoEngine.h"
#include "HelpLayout.h"
#include "KasmoEchoProcessor.h"
#include "NumberArgument.h"
#include "zavrin/UpdateCheck.h"

#include <CLI/CLI.hpp>

#include <vector>

namespace kasmo::cli
{
namespace
{
// No audio is processed here; this is just the block size the processor is prepared with.
constexpr int hostBlockSize = 512;

const NumberArgument::Quantity rateArgument { "--rate", "the sample rate", "Hz", { { "kHz", 1000.0 }, { "k", 1000.0 } }, kasmo::EchoEngine::minSampleRate, kasmo::EchoEngine::maxSampleRate };

/** The rate the latency is shown at when none is given. */
constexpr double usualRate = 48000.0;

/** The range in the texts the window shows, which --set reads back. */
juce::String rangeOf (const juce::RangedAudioParameter& parameter)
{
    // Choices and switches are ranged parameters too, so they are tested for before the general
    // case below.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString (" ");

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "off on";

    // getText takes a normalised value, so 0 and 1 give the two ends of the range in the
    // parameter's own units.
    return parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
}

// Tells apart just the two sets that run tries; any other set would also be called stereo.
juce::String layoutName (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() ? "mono" : "stereo";
}
} // namespace

void InfoCommand::run (double sampleRate, std::ostream& out)
{
    KasmoEchoProcessor processor;

    const auto width = HelpLayout::width();
    out << processor.getName() << " " << zavrin::UpdateCheck::getOwnVersion() << " by Mirrowfen Audio\n\n";

    out << HelpLayout::wrap ("Parameters: set them with --set ID=VALUE, as shown here; a bare number is in the unit shown, and the "
                             "amounts are percentages (mix=50 is half). Choices take their names.\n",
                             width);

    struct Row
    {
        juce::String id, name, range, byDefault;
    };

    // The headings are an ordinary first row, so they count towards the column widths and print
    // through the same loop.
    std::vector<Row> rows { { "ID", "name", "range", "default" } };

    // A parameter that is not a RangedAudioParameter is left out of the table.
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            rows.push_back ({ parameter->getParameterID(), parameter->getName (64), rangeOf (*parameter),
                              parameter->getText (parameter->getDefaultValue(), 0) });

    // The columns fit their widest entries; the ranges (the divisions' list)
    // go on over several lines in theirs.
    int idWidth = 0, nameWidth = 0, defaultWidth = 0;

    for (const auto& row : rows)
    {
        // The 2 added is the gap to the next column. The default comes last and needs none.
        idWidth = juce::jmax (idWidth, row.id.length() + 2);
        nameWidth = juce::jmax (nameWidth, row.name.length() + 2);
        defaultWidth = juce::jmax (defaultWidth, row.byDefault.length());
    }

    // What is left after the margin of 2, the other columns and the gap of 2 before the default.
    // With a width of 80 and columns of 12, 20 and 10, that is 34. The floor of 16 keeps ranges
    // readable in a narrow terminal, where lines may then run past the width.
    const auto rangeWidth = juce::jmax (16, width - 2 - idWidth - nameWidth - 2 - defaultWidth);

    for (const auto& row : rows)
    {
        const auto lines = juce::StringArray::fromLines (juce::String (HelpLayout::wrap (row.range.toStdString(), rangeWidth)));

        for (int i = 0; i < lines.size(); ++i)
        {
            // The ID, name and default appear on a row's first line; later lines pad the first two
            // columns with blanks, so the range stays under its own heading.
            const auto first = i == 0;
            out << "  " << (first ? row.id : juce::String()).paddedRight (' ', idWidth) << (first ? row.name : juce::String()).paddedRight (' ', nameWidth)
                << (first ? lines[i].paddedRight (' ', rangeWidth) + "  " + row.byDefault : lines[i]).trimEnd() << "\n";
        }

        // The older design's switch changes no sound: it only converts states
        // saved by that design when they load.
        if (row.id == "warmdry")
            out << "  " << juce::String().paddedRight (' ', idWidth) << "(only affects loading older saved states)\n";
    }

    // The layouts and the latency are what the processor answers a host.
    juce::StringArray layouts;
    const juce::AudioChannelSet sets[] = { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() };

    // Tries all four pairings of mono and stereo, input first, and lists those the processor
    // accepts.
    for (const auto& in : sets)
        for (const auto& out2 : sets)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out2);

            if (processor.checkBusesLayoutSupported (layout))
                layouts.add (layoutName (in) + " in, " + layoutName (out2) + " out");
        }

    // prepareToPlay does not store the rate and block size in the JUCE base class, so they are set
    // first, as a host would do.
    processor.setRateAndBufferSizeDetails (sampleRate, hostBlockSize);
    processor.prepareToPlay (sampleRate, hostBlockSize);
    const auto latency = processor.getLatencySamples();

    // The 1000.0 turns samples into milliseconds: 480 samples at 48000 Hz print as 10.00 ms.
    out << "\nAt " << juce::String (sampleRate, 0) << " Hz: latency " << latency << " samples ("
        << juce::String (1000.0 * latency / sampleRate, 2) << " ms), tail " << juce::String (processor.getTailLengthSeconds(), 1) << " s\n";
    out << HelpLayout::wrap (("Channel layouts: " + layouts.joinIntoString ("; ") + "\n").toStdString(), width);
    out << "MIDI: none\n";
}

std::unique_ptr<ParsedCommand> InfoCommand::addTo (CLI::App& program)
{
    auto command = std::make_unique<ParsedCommand> (program, "info", "Show the plug-in's identity, parameters, latency and layouts");
    const auto rate = command->addValue ("--rate", "The sample rate for the latency, 8000 to 768000 (default 48000)",
                                         "a sample rate, " + rateArgument.range().toStdString());
    rate.option.type_name ("HZ");
    command->setAction ([&given = rate.text] (std::ostream& out, std::ostream&) {
        // The rate is read when the action runs, after parsing has filled in the text; an empty
        // text means the option was not given.
        run (given.empty() ? usualRate : NumberArgument::read (rateArgument, ArgumentText::of (given)), out);
    });
    return command;
}

} // namespace kasmo::cli
