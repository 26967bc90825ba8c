/*
 * Turns the factory bank into files that hosts read, one path for LV2 and one for VST3. Both paths
 * run each preset through saveWithPreset(), which applies it to a new processor and hands that
 * processor to a callback that takes the state. The text or bytes of the files come from
 * Lv2PresetTurtle and Vst3PresetFile; here they are only gathered and written. Failures come back
 * as message text, and the first one ends the run.
 */
#include "PresetExport.h"

#include "FactoryPresets.h"
#include "KasmoEchoProcessor.h"
#include "Vst3PresetFile.h"

namespace
{
/** The preset applied to a fresh processor, whose state is then saved. */
template <typename Save>
auto saveWithPreset (const kasmo::FactoryPresets::Preset& preset, Save&& save)
{
    // A new processor for each preset, so that nothing set for one preset can carry over into the
    // next one's state.
    KasmoEchoProcessor processor;
    kasmo::FactoryPresets::applyTo (preset, processor);
    return save (processor);
}

bool writeText (const juce::File& file, const juce::String& text)
{
    // The flags ask for UTF-8 without a byte order mark, and the last argument gives the same line
    // ends on every platform.
    return file.replaceWithText (text, false, false, "\n");
}
} // namespace

std::vector<Lv2PresetTurtle::Entry> PresetExport::lv2Entries()
{
    std::vector<Lv2PresetTurtle::Entry> entries;

    for (const auto& preset : kasmo::FactoryPresets::all())
    {
        const auto state = saveWithPreset (preset, [] (KasmoEchoProcessor& processor) {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block.toBase64Encoding();
        });
        entries.push_back ({ preset.name, preset.description, state });
    }

    return entries;
}

juce::String PresetExport::writeLv2 (const juce::File& bundle, const juce::String& pluginUri)
{
    const auto manifestFile = bundle.getChildFile ("manifest.ttl");

    if (! manifestFile.existsAsFile())
        return "no manifest.ttl in " + bundle.getFullPathName();

    const auto entries = lv2Entries();
    const auto manifest = Lv2PresetTurtle::manifestWithPresets (manifestFile.loadFileAsString(), pluginUri, entries);

    // Written before the manifest, so that a failure here leaves the manifest as it was, not
    // pointing to presets that were never written.
    if (! writeText (bundle.getChildFile (Lv2PresetTurtle::presetsFileName), Lv2PresetTurtle::presetsFile (pluginUri, entries)))
        return "cannot write " + bundle.getChildFile (Lv2PresetTurtle::presetsFileName).getFullPathName();

    if (! writeText (manifestFile, manifest))
        return "cannot write " + manifestFile.getFullPathName();

    return {};
}

juce::String PresetExport::vst3FileName (const juce::String& presetName)
{
    return presetName + ".vstpreset";
}

juce::String PresetExport::writeVst3 (const juce::File& folder)
{
    if (! folder.createDirectory())
        return "cannot create the folder " + folder.getFullPathName();

    // Looks in this folder only, not below it, and finishes removing before the first new file is
    // written.
    for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        if (! stale.deleteFile())
            return "cannot remove " + stale.getFullPathName();

    for (const auto& preset : kasmo::FactoryPresets::all())
    {
        const auto state = saveWithPreset (preset, [] (KasmoEchoProcessor& processor) { return Vst3PresetFile::componentState (processor); });
        const auto file = folder.getChildFile (vst3FileName (preset.name));
        const auto data = Vst3PresetFile::create (state);

        if (! file.replaceWithData (data.getData(), data.getSize()))
            return "cannot write " + file.getFullPathName();
    }

    return {};
}
