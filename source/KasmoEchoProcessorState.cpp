// The saved state: the parameter tree as XML inside the framework's binary
// container, with the conversion of blocks saved by the older design.

#include "KasmoEchoProcessor.h"

namespace
{
juce::ValueTree firstChildWithId (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.getProperty ("id").toString() == id)
            return child;

    return {};
}

/** The older design had an on/off switch "warmdry" beside the amount "drive".
    A block saved with that switch off loads with Dry Drive off; the switch is
    set back on so that the conversion never repeats on the next load. */
void convertOlderState (juce::ValueTree& tree)
{
    auto warmDry = firstChildWithId (tree, "warmdry");
    if (! warmDry.isValid())
        return;

    if (warmDry.getProperty ("value").toString().getDoubleValue() < 0.5)
    {
        auto drive = firstChildWithId (tree, "drive");
        if (drive.isValid())
            drive.setProperty ("value", 0.0, nullptr);

        warmDry.setProperty ("value", 1.0, nullptr);
    }
}
/** The framework would reset a parameter the block does not mention to its
    default; a saved project that predates a parameter must not change it. The
    missing elements are added after the block's own, in ID order, holding the
    values the parameters have now. */
void keepMissingParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    juce::StringArray ids;
    for (auto* param : apvts.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            ids.add (withId->getParameterID());

    ids.sort (false);

    for (const auto& id : ids)
    {
        if (firstChildWithId (tree, id).isValid())
            continue;

        juce::ValueTree element ("PARAM");
        element.setProperty ("id", id, nullptr);
        element.setProperty ("value", apvts.getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (element, nullptr);
    }
}
} // namespace

void KasmoEchoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KasmoEchoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    if (! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    convertOlderState (tree);
    keepMissingParameters (tree, apvts);
    apvts.replaceState (tree);
}
