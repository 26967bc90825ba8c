#include "Vst3PresetFile.h"

namespace
{
/** The first two words of the class ID that the framework's VST3 wrapper
    gives its processor component; the manufacturer and plug-in codes follow. */
constexpr juce::uint32 componentClassWord1 = 0xABCDEF01;
constexpr juce::uint32 componentClassWord2 = 0x9182FAEB;

/** The framework's VST3 wrapper marks the end of a saved state with this
    name, after its private data and that data's size. */
constexpr const char* privateDataIdentifier = "JUCEPrivateData";

juce::String hexWord (juce::uint32 word)
{
    return juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
}
} // namespace

juce::String Vst3PresetFile::componentClassId()
{
    return hexWord (componentClassWord1) + hexWord (componentClassWord2) + hexWord ((juce::uint32) JucePlugin_ManufacturerCode)
           + hexWord ((juce::uint32) JucePlugin_PluginCode);
}

juce::MemoryBlock Vst3PresetFile::componentState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The wrapper adds the host bypass, which the plug-in has no parameter
    // of its own for, behind eight zero bytes that older readers stop at.
    juce::MemoryOutputStream extra;
    extra.writeInt64 (0);

    juce::ValueTree privateData (privateDataIdentifier);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (extra);

    const auto privateDataSize = (juce::int64) (extra.getDataSize() - sizeof (juce::int64));
    extra.writeInt64 (privateDataSize);
    extra << privateDataIdentifier;

    state.append (extra.getData(), extra.getDataSize());
    return state;
}

juce::MemoryBlock Vst3PresetFile::create (const juce::MemoryBlock& componentState)
{
    const auto stateSize = (juce::int64) componentState.getSize();
    const auto listOffset = (juce::int64) headerSize + stateSize;

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (formatVersion);
    out.write (componentClassId().toRawUTF8(), classIdLength);
    out.writeInt64 (listOffset);
    out.write (componentState.getData(), componentState.getSize());

    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 (stateSize);

    return out.getMemoryBlock();
}
