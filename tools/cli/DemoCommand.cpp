/*
 * Renders one synthesised phrase through a table of factory presets and writes the dry sound, then
 * a sound file and a picture for each row. The action set up in addTo turns the OUTDIR argument
 * into a folder and hands it to run. There the phrase is made once and shared, while each row gets
 * its own processor and renderer, so no state carries over from one setting to the next. An
 * exception ends the whole run, and run removes nothing it has already written.
 */
#include "DemoCommand.h"

#include "ArgumentText.h"
#include "CommandError.h"
#include "DemoPhrase.h"
#include "FactoryPresets.h"
#include "OfflineRenderer.h"
#include "PendingFile.h"
#include "RenderPicture.h"
#include "SnapshotCommand.h"
#include "SoundFileWriter.h"

#include <CLI/CLI.hpp>

namespace kasmo::cli
{
namespace
{
struct Setting
{
    // The base name of both outputs: "1-defaults" gives 1-defaults.wav and 1-defaults.png. Two
    // rows with the same name would overwrite each other.
    const char* file;
    const char* title;
    // Text for the picture alone. Nothing checks it against the preset, so the two must be changed
    // together.
    const char* description;
    /** The factory preset it plays. */
    const char* preset;
    /** The host's tempo; 0 for no play head. */
    double bpm;
};

// Presets are looked up by name while running, so a name the bank lacks stops the demo at that
// row, with the earlier rows already written.
const Setting settings[] = {
    { "1-defaults", "Defaults", "375 ms, feedback 40%, mix 30%, Tube warmth 30%, tone 6.5 kHz, wobble 15%", "Default", 0.0 },
    { "2-ping-pong", "Ping-pong, synced", "1/8 dotted at 120 BPM, ping-pong, feedback 60%, mix 45%", "Synced Ping-Pong", 120.0 },
    { "3-tape-runaway", "Tape, feedback above 100%", "Tape at warmth 70%, 300 ms, feedback 105%: the repeats build up until the saturator holds them", "Tape Runaway", 0.0 },
    { "4-bbd-wobble", "BBD with heavy wobble", "BBD at warmth 50%, 420 ms, feedback 55%, wobble 100%", "BBD Wobble", 0.0 },
    { "5-iron-drive", "Dry Drive through Iron", "Iron, Dry Drive 80%, warmth 60%, 250 ms, feedback 35%", "Iron Drive", 0.0 },
};

// Expects audio at DemoCommand::sampleRate, which goes into the file whatever the buffer holds. If
// writing or finishing throws, commit is not reached.
void writeWav (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    PendingFile pending (file);
    // The writer uses the pending file's descriptor, so pending is declared first and outlives it.
    SoundFileWriter writer (pending.getFileDescriptor(), file.getFullPathName(), SoundFormat::Kind::wav24, DemoCommand::sampleRate,
                            audio.getNumChannels());
    writer.write (audio.getArrayOfReadPointers(), audio.getNumSamples());
    writer.finish();
    pending.commit();
}
} // namespace

void DemoCommand::run (const juce::File& folder, std::ostream& out)
{
    if (folder.existsAsFile())
        throw CommandError ((folder.getFullPathName() + " is a file, not a folder").toStdString());

    if (! folder.createDirectory())
        throw CommandError (("cannot create the folder " + folder.getFullPathName()).toStdString());

    const auto dry = DemoPhrase::synthesise (sampleRate);
    writeWav (dry, folder.getChildFile ("dry.wav"));
    out << folder.getChildFile ("dry.wav").getFullPathName() << "  the dry phrase\n";

    for (const auto& setting : settings)
    {
        const auto* preset = kasmo::FactoryPresets::find (setting.preset);

        if (preset == nullptr)
            throw CommandError (("the factory bank has no preset \"" + juce::String (setting.preset) + "\"").toStdString());

        KasmoEchoProcessor processor;
        kasmo::FactoryPresets::applyTo (*preset, processor);

        OfflineRenderer::Settings renderSettings;

        // A tempo of 0 keeps the renderer's default. At 120 BPM a beat is 0.5 s, so the synced
        // row's dotted eighth is 375 ms.
        if (setting.bpm > 0.0)
            renderSettings.bpm = setting.bpm;

        OfflineRenderer renderer (processor, sampleRate, dry.getNumChannels(), renderSettings);
        const auto output = renderer.render (dry);

        const auto wav = folder.getChildFile (juce::String (setting.file) + ".wav");
        const auto png = folder.getChildFile (juce::String (setting.file) + ".png");
        writeWav (output, wav);
        SnapshotCommand::writePng (RenderPicture::draw (dry, output, sampleRate, setting.title, setting.description), png);

        out << wav.getFullPathName() << "  " << setting.title << " (" << juce::String (output.getNumSamples() / sampleRate, 1) << " s)\n"
            << png.getFullPathName() << "\n";
    }
}

std::unique_ptr<ParsedCommand> DemoCommand::addTo (CLI::App& program)
{
    auto command = std::make_unique<ParsedCommand> (program, "demo", "Render a short phrase through five settings, with pictures");
    command->getParser().footer ("Writes dry.wav and, for each setting, a WAV and a PNG of its waveforms and\n"
                                 "spectrogram. The folder is made if needed; files of the same names in it are\n"
                                 "replaced.");
    const auto folder = command->addValue ("OUTDIR", "The folder to write into", "a folder");
    folder.option.required();
    // The text is captured by reference because parsing fills it in after this function has
    // returned.
    command->setAction ([&given = folder.text] (std::ostream& out, std::ostream&) { run (ArgumentText::fileOf (given), out); });
    return command;
}

} // namespace kasmo::cli
