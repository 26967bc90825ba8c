// The saved state: the parameter tree as XML inside the framework's binary
// container, with the conversion of blocks saved by the older design.

#include "KasmoEchoProcessor.h"
#include "NumberText.h"
#include "zavrin/GuardedXml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace
{
/** Real states are about a kilobyte; anything near this size is not one. */
constexpr int maxStateBytes = 1024 * 1024;

/** The root's attribute that names the preset the parameters were set from. */
const juce::Identifier presetAttribute ("preset");

/** The parameter tree is a root holding one level of elements. A document
    nested much deeper is not a state of this plug-in, and the framework's XML
    parser recurses once per level, so it is refused before parsing. */
constexpr int maxStateDepth = 8;

/** The XML text of a saved block as the framework's reader takes it: after the
    magic number and the stored length, at most that many bytes. Empty when
    the container is not one. */
std::pair<const char*, size_t> containerText (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto stored = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (stored <= 0)
        return {};

    const auto length = (size_t) juce::jmin (sizeInBytes - headerBytes, stored);
    const auto* text = bytes + headerBytes;
    const auto* end = static_cast<const char*> (std::memchr (text, 0, length));
    return { text, end != nullptr ? (size_t) (end - text) : length };
}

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

    // A missing value, or one that is not a number, reads as switched off.
    const auto value = kasmo::readNumber (warmDry.getProperty ("value").toString());
    if (! (value >= 0.5))
    {
        auto drive = firstChildWithId (tree, "drive");
        if (drive.isValid())
            drive.setProperty ("value", 0.0, nullptr);

        warmDry.setProperty ("value", 1.0, nullptr);
    }
}
/** True when an element of the tree holds an attribute twice. Such XML is not
    well-formed, but the framework's reader keeps both: the parameter would
    load the first value, and the next save would write the last. */
bool repeatsAnAttribute (const juce::ValueTree& tree)
{
    // Names are pooled: one name, one address.
    std::vector<const void*> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).getCharPointer().getAddress());

    std::sort (names.begin(), names.end(), std::less<const void*>());
    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    for (const auto& child : tree)
        if (repeatsAnAttribute (child))
            return true;

    return false;
}

/** True when two elements of the tree name the same parameter. The
    framework sets a parameter from the last of them, the conversion of older
    blocks reads the first "warmdry": which one counts would be anyone's guess. */
bool namesAParameterTwice (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& apvts)
{
    std::vector<bool> named (static_cast<size_t> (apvts.processor.getParameters().size()), false);

    for (const auto& child : tree)
    {
        if (auto* param = apvts.getParameter (child.getProperty ("id").toString()))
        {
            const auto index = static_cast<size_t> (param->getParameterIndex());
            if (named[index])
                return true;

            named[index] = true;
        }
    }

    return false;
}

/** Every parameter's value is read here, as a number, before the framework
    sees it, so that the framework never reads the block's text itself. A value
    that is not finite never reaches a parameter, nor stays in the tree to be
    saved again: NaN reads as the parameter's default, an infinity as the
    nearer end of its range. */
void readParameterValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : tree)
    {
        auto* param = apvts.getParameter (child.getProperty ("id").toString());
        if (param == nullptr || ! child.hasProperty ("value"))
            continue;

        const auto value = kasmo::readNumber (child.getProperty ("value").toString());
        const auto& range = param->getNormalisableRange();
        const auto safe = std::isfinite (value) ? value
                          : std::isnan (value)  ? static_cast<double> (param->convertFrom0to1 (param->getDefaultValue()))
                                                : static_cast<double> (value > 0.0 ? range.end : range.start);
        child.setProperty ("value", safe, nullptr);
    }
}

/** The tree the processor keeps: one "PARAM" element per parameter the block
    names, in the block's order, holding only its "id" and "value", under a
    root of the state's own type. Whatever else the block holds (elements that
    name no parameter, other attributes, children) changes nothing, and is
    left out so that the next save writes only what this plug-in reads: kept,
    its text could read differently on the next load, or not at all. */
juce::ValueTree parametersOnly (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& apvts)
{
    static const juce::Identifier paramType ("PARAM"), idName ("id"), valueName ("value");
    juce::ValueTree clean (apvts.state.getType());

    for (const auto& child : tree)
    {
        const auto id = child.getProperty (idName).toString();
        if (apvts.getParameter (id) == nullptr)
            continue;

        juce::ValueTree element (paramType);
        element.setProperty (idName, id, nullptr);
        if (child.hasProperty (valueName))
            element.setProperty (valueName, child.getProperty (valueName), nullptr);

        clean.appendChild (element, nullptr);
    }

    return clean;
}

/** The framework would reset a parameter the block does not mention to its
    default; a saved project that predates a parameter must not change it. The
    missing elements are added after the block's own, in ID order, holding the
    values the parameters have now. */
void keepMissingParameters (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& apvts)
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
/** The name a state gives its preset, when it is one a preset may have:
    anything longer, or holding a control character, names none. */
juce::String presetNameIn (const juce::ValueTree& tree)
{
    const auto name = tree.getProperty (presetAttribute).toString();

    if (name.length() > KasmoEchoProcessor::maxPresetNameLength)
        return {};

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return {};

    return name;
}

/** A saved block as this plug-in reads it: the parameters it names (each
    value read and made finite) and its preset's name; nothing when the
    block is refused. Nothing of a processor is changed. */
struct ReadState
{
    juce::ValueTree parameters;
    juce::String presetName;
};

std::optional<ReadState> readState (const void* data, size_t sizeInBytes, const juce::AudioProcessorValueTreeState& apvts)
{
    if (sizeInBytes > static_cast<size_t> (maxStateBytes))
        return {};

    // The framework steps through its text by the lengths that UTF-8 lead
    // bytes announce, so a broken sequence near the end would carry it past
    // the text's end; its reader also trusts the text's shape. Only text the
    // guard admits reaches it.
    const auto size = static_cast<int> (sizeInBytes);
    const auto [text, length] = containerText (data, size);
    if (text == nullptr || ! zavrin::GuardedXml::admits (text, length, maxStateDepth))
        return {};

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, size);
    if (xml == nullptr)
        return {};

    if (! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || repeatsAnAttribute (tree) || namesAParameterTwice (tree, apvts))
        return {};

    convertOlderState (tree);
    auto clean = parametersOnly (tree, apvts);
    readParameterValues (clean, apvts);
    return ReadState { clean, presetNameIn (tree) };
}
} // namespace

void KasmoEchoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
    {
        // A state of no preset is what the plug-in has always saved.
        if (const auto name = getPresetName(); name.isNotEmpty())
            xml->setAttribute (presetAttribute, name);

        copyXmlToBinary (*xml, destData);
    }
}

void KasmoEchoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes < 0)
        return;

    auto read = readState (data, static_cast<size_t> (sizeInBytes), apvts);
    if (! read.has_value())
        return;

    keepMissingParameters (read->parameters, apvts);
    apvts.replaceState (read->parameters);
    setPresetName (read->presetName);
}

std::optional<KasmoEchoProcessor::ParameterValues> KasmoEchoProcessor::valuesInState (const void* data, size_t sizeInBytes) const
{
    const auto read = readState (data, sizeInBytes, apvts);
    if (! read.has_value())
        return {};

    ParameterValues values;

    for (auto* param : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto child = ranged != nullptr ? firstChildWithId (read->parameters, ranged->getParameterID()) : juce::ValueTree();

        if (child.isValid() && child.hasProperty ("value"))
            values.push_back (ranged->convertTo0to1 (static_cast<float> (static_cast<double> (child.getProperty ("value")))));
        else
            values.push_back (std::nullopt);
    }

    return values;
}

KasmoEchoProcessor::ParameterValues KasmoEchoProcessor::currentValues() const
{
    ParameterValues values;

    for (auto* param : getParameters())
        values.push_back (param->getValue());

    return values;
}

void KasmoEchoProcessor::applyPreset (const juce::String& name, const ParameterValues& values)
{
    const auto& params = getParameters();
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> changes;

    for (size_t i = 0; i < values.size() && i < static_cast<size_t> (params.size()); ++i)
        if (values[i].has_value() && std::isfinite (*values[i]))
            changes.emplace_back (params[static_cast<int> (i)], juce::jlimit (0.0f, 1.0f, *values[i]));

    for (auto& [param, value] : changes)
        param->beginChangeGesture();

    for (auto& [param, value] : changes)
        param->setValueNotifyingHost (value);

    for (auto& [param, value] : changes)
        param->endChangeGesture();

    setPresetName (name);
}

juce::String KasmoEchoProcessor::getPresetName() const
{
    const juce::ScopedLock hold (presetNameLock);
    return presetName;
}

void KasmoEchoProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock hold (presetNameLock);
    presetName = name;
}
