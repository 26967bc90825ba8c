#include "CommandLine.h"

#include "CommandError.h"
#include "DemoCommand.h"
#include "InfoCommand.h"
#include "RenderCommand.h"
#include "SnapshotCommand.h"
#include "zavrin/UpdateCheck.h"

#include <CLI/CLI.hpp>

#include <cmath>

namespace
{
constexpr int maxBlockSize = 65536;
constexpr double minBpm = 20.0;
constexpr double maxBpm = 999.0;
constexpr double minRate = 8000.0;
constexpr double maxRate = 768000.0;
constexpr double maxTailSeconds = 3600.0;

juce::File fileFrom (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

/** "auto" or a number of seconds; an error message, or empty when fine. */
std::string checkTail (const std::string& text)
{
    if (text == "auto")
        return {};

    char* end = nullptr;
    const auto seconds = std::strtod (text.c_str(), &end);

    if (text.empty() || *end != '\0' || ! std::isfinite (seconds) || seconds < 0.0 || seconds > maxTailSeconds)
        return "--tail takes auto or a number of seconds from 0 to 3600, not \"" + text + "\"";

    return {};
}

const char* const renderHelp =
    "Runs the echo over a sound file as a host would, and writes the result at the input's rate.\n"
    "IN may be WAV, AIFF, FLAC or Ogg Vorbis, mono (mono in, stereo out) or stereo.\n"
    "OUT lines up with IN sample for sample (the plug-in's latency is taken off) and is written\n"
    "under a temporary name, renamed into place when complete; IN is never changed.\n\n"
    "Parameters (see `kasmo-echo info`): --set time=750 --set feedback=0.9 in their own units,\n"
    "or as the text a host shows: --set tone=\"4.5 kHz\" --set feedback=90% --set character=Iron\n"
    "--set sync=on --set division=1/8D. Values outside a range are clamped, with a note.";
} // namespace

int CommandLine::run (int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    CLI::App app ("Kasmo Echo " + zavrin::UpdateCheck::getOwnVersion().toStdString() + ", the warm analog delay of Mirrowfen Audio, from the command line.",
                  "kasmo-echo");
    app.require_subcommand (1);
    app.set_version_flag ("--version", "kasmo-echo " + zavrin::UpdateCheck::getOwnVersion().toStdString());
    app.footer ("Run `kasmo-echo COMMAND --help` for a command's options.");

    // render
    std::string input, output, tail = "auto", state, saveState, format;
    std::vector<std::string> assignments;
    RenderCommand::Options renderOptions;
    double bpm = 0.0;

    auto* render = app.add_subcommand ("render", "Render a sound file through the echo")->fallthrough (false);
    render->footer (renderHelp);
    render->add_option ("IN", input, "The sound file to process")->required();
    render->add_option ("OUT", output, "The file to write (replaced if it exists)")->required();
    render->add_option ("--set", assignments, "Set a parameter, e.g. --set time=750 or --set tone=4.5k; repeat for more")
        ->type_name ("ID=VALUE")
        ->expected (1)
        ->take_all();
    render->add_option ("--bpm", bpm, "The host's tempo for synced delays (default: no tempo from the host, 120 BPM inside)")
        ->check (CLI::Range (minBpm, maxBpm));
    render->add_option ("--block", renderOptions.settings.blockSize, "Host block size in samples; the output is the same for any")
        ->check (CLI::Range (1, maxBlockSize))
        ->capture_default_str();
    render->add_option ("--tail", tail, "auto: until the echoes have died away (below -90 dBFS), at most 8 s; or a number of seconds")
        ->check (checkTail, "auto|SECONDS")
        ->capture_default_str();
    render->add_option ("--state", state, "Load a saved state (as written by --save-state) before the --set values");
    render->add_option ("--save-state", saveState, "Save the state used for this render, to load later with --state");
    render->add_option ("--format", format, "Output format (default: flac for a .flac name, wav24 otherwise)")
        ->check (CLI::IsMember ({ "wav24", "wav32f", "flac" }));

    const auto runRender = [&]
    {
        renderOptions.input = fileFrom (input);
        renderOptions.output = fileFrom (output);

        for (const auto& a : assignments)
            renderOptions.assignments.push_back (juce::String::fromUTF8 (a.c_str()));

        if (bpm > 0.0)
            renderOptions.settings.bpm = bpm;

        renderOptions.settings.tail.automatic = tail == "auto";
        renderOptions.settings.tail.seconds = renderOptions.settings.tail.automatic ? 0.0 : std::stod (tail);

        if (! state.empty())
            renderOptions.state = fileFrom (state);

        if (! saveState.empty())
            renderOptions.saveState = fileFrom (saveState);

        SoundFileWriter::Format chosen;

        if (SoundFileWriter::formatFromName (format, chosen))
            renderOptions.format = chosen;

        RenderCommand::run (renderOptions, out, err);
    };

    // demo
    std::string demoFolder;
    auto* demo = app.add_subcommand ("demo", "Render a short synthesised phrase through five settings, with pictures");
    demo->footer ("Writes dry.wav and, for each setting, a WAV and a PNG of its waveforms and spectrogram.\n"
                  "The folder is created if needed; files of the same names in it are replaced.");
    demo->add_option ("OUTDIR", demoFolder, "The folder to write into")->required();

    // info
    double rate = 48000.0;
    auto* info = app.add_subcommand ("info", "Show the plug-in's identity, parameters, latency, tail and channel layouts");
    info->add_option ("--rate", rate, "The sample rate for the latency, in Hz")
        ->check (CLI::Range (minRate, maxRate))
        ->capture_default_str();

    // snapshot
    std::string picture;
    int scale = 1;
    auto* snapshot = app.add_subcommand ("snapshot", "Draw the plug-in's window into a PNG file, with no display");
    snapshot->add_option ("OUT", picture, "The PNG file to write")->required();
    snapshot->add_option ("--scale", scale, "1 gives 860 x 530 pixels, 2 twice that")
        ->check (CLI::Range (1, 2))
        ->capture_default_str();

    const auto prefix = [&app]
    {
        for (auto* sub : app.get_subcommands())
            return "kasmo-echo " + sub->get_name() + ": ";

        return std::string ("kasmo-echo: ");
    };

    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::CallForHelp& e)
    {
        return app.exit (e, out, err);
    }
    catch (const CLI::CallForVersion& e)
    {
        return app.exit (e, out, err);
    }
    catch (const CLI::ParseError& e)
    {
        err << prefix() << e.what() << " (see --help)\n";
        return CommandError::usage;
    }

    try
    {
        if (render->parsed())
            runRender();
        else if (demo->parsed())
            DemoCommand::run (fileFrom (demoFolder), out);
        else if (info->parsed())
            InfoCommand::run (rate, out);
        else if (snapshot->parsed())
            SnapshotCommand::run (fileFrom (picture), scale, out);
    }
    catch (const CommandError& e)
    {
        err << prefix() << e.what() << "\n";
        return e.exitCode;
    }
    catch (const std::exception& e)
    {
        err << prefix() << e.what() << "\n";
        return CommandError::failure;
    }

    return 0;
}
