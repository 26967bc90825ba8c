#include "InfoCommand.h"

#include "KasmoEchoProcessor.h"
#include "zavrin/UpdateCheck.h"

namespace
{
constexpr int hostBlockSize = 512;

/** The range in the texts the window shows, which --set reads back. */
juce::String rangeOf (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString (" ");

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "off on";

    return parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
}

juce::String layoutName (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() ? "mono" : "stereo";
}
} // namespace

void InfoCommand::run (double sampleRate, std::ostream& out)
{
    KasmoEchoProcessor processor;

    out << processor.getName() << " " << zavrin::UpdateCheck::getOwnVersion() << " by Mirrowfen Audio\n\n";

    out << "Parameters (set them with --set ID=VALUE, as shown here; a bare number is in the unit shown):\n";
    out << "  " << juce::String ("ID").paddedRight (' ', 11) << juce::String ("name").paddedRight (' ', 20)
        << juce::String ("range").paddedRight (' ', 46) << "default\n";

    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (parameter == nullptr)
            continue;

        out << "  " << parameter->getParameterID().paddedRight (' ', 11) << parameter->getName (64).paddedRight (' ', 20)
            << rangeOf (*parameter).paddedRight (' ', 44) << "  " << parameter->getText (parameter->getDefaultValue(), 0);

        // The older design's switch changes no sound: it only converts states
        // saved by that design when they load.
        if (parameter->getParameterID() == "warmdry")
            out << "  (old: only affects loading older saved states)";

        out << "\n";
    }

    // The layouts and the latency are what the processor answers a host.
    juce::StringArray layouts;
    const juce::AudioChannelSet sets[] = { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() };

    for (const auto& in : sets)
        for (const auto& out2 : sets)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out2);

            if (processor.checkBusesLayoutSupported (layout))
                layouts.add (layoutName (in) + " in, " + layoutName (out2) + " out");
        }

    processor.setRateAndBufferSizeDetails (sampleRate, hostBlockSize);
    processor.prepareToPlay (sampleRate, hostBlockSize);
    const auto latency = processor.getLatencySamples();

    out << "\nAt " << juce::String (sampleRate, 0) << " Hz: latency " << latency << " samples ("
        << juce::String (1000.0 * latency / sampleRate, 2) << " ms), tail " << juce::String (processor.getTailLengthSeconds(), 1) << " s\n";
    out << "Channel layouts: " << layouts.joinIntoString ("; ") << "\n";
    out << "MIDI: none\n";
}
