#include "CommandLine.h"

#include "CommandError.h"
#include "DemoCommand.h"
#include "EchoEngine.h"
#include "FactoryPresets.h"
#include "InfoCommand.h"
#include "PresetsCommand.h"
#include "RenderCommand.h"
#include "SnapshotCommand.h"
#include "zavrin/UpdateCheck.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double minBpm = 20.0;
constexpr double maxBpm = 999.0;
constexpr double maxTailSeconds = 3600.0;

juce::File fileFrom (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

/** A path as given, made absolute; "-" stays "-". */
juce::String pathFrom (const std::string& path)
{
    return path == "-" ? juce::String ("-") : fileFrom (path).getFullPathName();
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

/** How many single-letter edits turn one word into the other. */
size_t editDistance (const std::string& a, const std::string& b)
{
    std::vector<size_t> row (b.size() + 1);

    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;

    for (size_t i = 1; i <= a.size(); ++i)
    {
        auto diagonal = row[0];
        row[0] = i;

        for (size_t j = 1; j <= b.size(); ++j)
        {
            const auto above = row[j];
            row[j] = std::min ({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }

    return row[b.size()];
}

/** The name a mistyped word most likely meant: the one fewest edits away,
    ignoring letter case, if two edits or fewer; empty when none is. */
std::string nearestName (const std::string& word, const std::vector<std::string>& names)
{
    const auto lower = [] (const std::string& text) { return juce::String (text).toLowerCase().toStdString(); };
    std::string nearest;
    size_t nearestDistance = 3;

    for (const auto& name : names)
    {
        const auto distance = editDistance (lower (word), lower (name));

        if (distance < nearestDistance)
        {
            nearest = name;
            nearestDistance = distance;
        }
    }

    return nearest;
}

/** " did you mean ...?" for a mistyped word, or nothing. */
std::string suggestionFor (const std::string& word, const std::vector<std::string>& names)
{
    const auto nearest = nearestName (word, names);
    return nearest.empty() ? std::string() : "; did you mean \"" + nearest + "\"?";
}

const char* const renderHelp =
    "Runs the echo over sound files as a host would, and writes each result at its input's rate:\n"
    "  kasmo-echo render IN OUT [OPTIONS]          one file\n"
    "  kasmo-echo render IN... --out-dir DIR       several, each into DIR under its own name\n"
    "IN may be WAV, AIFF, FLAC or Ogg Vorbis, mono (mono in, stereo out) or stereo; - reads standard\n"
    "input. OUT's format follows its name (.wav, .aif/.aiff, .flac, .ogg/.oga) unless --format says;\n"
    "- writes standard output (WAV unless --format says). OUT lines up with IN sample for sample (the\n"
    "plug-in's latency is taken off) and is complete or untouched: a file is written under a temporary\n"
    "name and renamed into place, through a symbolic link to its target; a device or a pipe is written\n"
    "straight through. IN is never changed.\n\n"
    "Parameters (see `kasmo-echo info`), as the window shows them, with or without the unit:\n"
    "--set time=750 --set time=\"1.50 s\" --set feedback=60 --set feedback=60% --set tone=\"4.5 kHz\"\n"
    "--set drive=Off --set character=Iron --set sync=on --set division=1/8D. A value outside its range\n"
    "is refused. --preset NAME starts from a factory preset (`kasmo-echo presets` lists them) and the\n"
    "--set values go on top.";
} // namespace

int CommandLine::run (int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    const auto version = "kasmo-echo " + zavrin::UpdateCheck::getOwnVersion().toStdString();
    CLI::App app ("Kasmo Echo " + zavrin::UpdateCheck::getOwnVersion().toStdString() + ", the warm analog delay of Mirrowfen Audio, from the command line.",
                  "kasmo-echo");
    app.require_subcommand (1);
    app.set_version_flag ("--version", version);
    app.footer ("Run `kasmo-echo help COMMAND` or `kasmo-echo COMMAND --help` for a command's options.");

    // render
    std::vector<std::string> files, assignments;
    std::string tail = "auto", state, saveState, format, outDir, preset;
    RenderCommand::Options renderOptions;
    double bpm = 0.0;

    std::vector<std::string> formatNames { "flac" };

    for (const auto& name : SoundFormat::names())
        formatNames.push_back (name.toStdString());

    auto* render = app.add_subcommand ("render", "Render sound files through the echo")->fallthrough (false);
    render->set_version_flag ("--version", version);
    render->footer (renderHelp);
    render->add_option ("FILES", files, "IN OUT, or with --out-dir one or more IN; - is standard input or output");
    render->add_option ("--out-dir", outDir, "Render every IN into this folder, under its own name, on every core");
    render->add_option ("--set", assignments, "Set a parameter, e.g. --set time=750 or --set tone=4.5k; repeat for more")
        ->type_name ("ID=VALUE")
        ->expected (1)
        ->take_all();
    render->add_option ("--bpm", bpm, "The host's tempo for synced delays (default: no tempo from the host, 120 BPM inside)")
        ->check (CLI::Range (minBpm, maxBpm));
    render->add_option ("--block", renderOptions.settings.blockSize, "Host block size in samples; the output is the same for any")
        ->check (CLI::Range (1, kasmo::EchoEngine::maxBlockSize))
        ->capture_default_str();
    render->add_option ("--tail", tail, "auto: until the echoes have died away (below -90 dBFS), at most 8 s; or a number of seconds")
        ->check (checkTail, "auto|SECONDS")
        ->capture_default_str();
    render->add_option ("--preset", preset, "Start from a factory preset (see `kasmo-echo presets`; letter case does not matter), then the --set values");
    render->add_option ("--state", state, "Load a saved state (as written by --save-state) before the --set values");
    render->add_option ("--save-state", saveState, "Save the state used for this render, to load later with --state");
    render->add_option ("--format", format, "Output format (default: from OUT's name; wav24 for -)")
        ->check (CLI::IsMember (formatNames, CLI::ignore_case));
    render->add_option ("--quality", renderOptions.quality, "Ogg Vorbis quality, 0 (smallest) to 10 (best)")
        ->check (CLI::Range (0.0, 10.0))
        ->capture_default_str();
    render->add_flag ("-q,--quiet", renderOptions.quiet, "No notes, warnings or progress bar; errors still show");

    const auto runRender = [&] {
        const auto several = ! outDir.empty();

        if (several ? files.empty() : files.size() < 2)
            throw CommandError (files.empty() ? "IN is required" : "OUT is required (or --out-dir DIR for several inputs)", CommandError::usage);

        if (! several && files.size() > 2)
            throw CommandError ("several inputs go into a folder: give --out-dir DIR", CommandError::usage);

        for (size_t i = 0; i < files.size() - (several ? 0 : 1); ++i)
            renderOptions.inputs.push_back (pathFrom (files[i]));

        if (several)
            renderOptions.outputFolder = fileFrom (outDir);
        else
            renderOptions.output = pathFrom (files.back());

        for (const auto& a : assignments)
            renderOptions.assignments.push_back (juce::String::fromUTF8 (a.c_str()));

        if (bpm > 0.0)
            renderOptions.settings.bpm = bpm;

        renderOptions.settings.tail.automatic = tail == "auto";
        renderOptions.settings.tail.seconds = renderOptions.settings.tail.automatic ? 0.0 : std::stod (tail);

        if (! preset.empty())
        {
            if (! state.empty())
                throw CommandError ("--preset and --state both say where to start: give one of them", CommandError::usage);

            renderOptions.preset = kasmo::FactoryPresets::find (juce::String::fromUTF8 (preset.c_str()));

            if (renderOptions.preset == nullptr)
            {
                std::vector<std::string> names;
                for (const auto& candidate : kasmo::FactoryPresets::all())
                    names.push_back (candidate.name);

                throw CommandError ("there is no factory preset \"" + preset + "\"" + suggestionFor (preset, names) + " (kasmo-echo presets lists them)",
                                    CommandError::usage);
            }
        }

        if (! state.empty())
            renderOptions.state = fileFrom (state);

        if (! saveState.empty())
            renderOptions.saveState = fileFrom (saveState);

        if (! format.empty())
            renderOptions.format = SoundFormat::fromName (juce::String (format).toLowerCase());

        RenderCommand::run (renderOptions, out, err);
    };

    // demo
    std::string demoFolder;
    auto* demo = app.add_subcommand ("demo", "Render a short synthesised phrase through five settings, with pictures");
    demo->set_version_flag ("--version", version);
    demo->footer ("Writes dry.wav and, for each setting, a WAV and a PNG of its waveforms and spectrogram.\n"
                  "The folder is created if needed; files of the same names in it are replaced.");
    demo->add_option ("OUTDIR", demoFolder, "The folder to write into")->required();

    // info
    double rate = 48000.0;
    auto* info = app.add_subcommand ("info", "Show the plug-in's identity, parameters, latency, tail and channel layouts");
    info->set_version_flag ("--version", version);
    info->add_option ("--rate", rate, "The sample rate for the latency, in Hz")
        ->check (CLI::Range (kasmo::EchoEngine::minSampleRate, kasmo::EchoEngine::maxSampleRate))
        ->capture_default_str();

    // snapshot
    std::string picture;
    int scale = 1;
    auto* snapshot = app.add_subcommand ("snapshot", "Draw the plug-in's window into a PNG file, with no display");
    snapshot->set_version_flag ("--version", version);
    snapshot->add_option ("OUT", picture, "The PNG file to write")->required();
    snapshot->add_option ("--scale", scale, "1 gives 860 x 530 pixels, 2 twice that")
        ->check (CLI::Range (1, 2))
        ->capture_default_str();

    // presets
    auto* presets = app.add_subcommand ("presets", "List the factory presets, with what each sets");
    presets->set_version_flag ("--version", version);

    // help
    std::string helpTopic;
    auto* help = app.add_subcommand ("help", "Show the help of the program or of one command");
    help->add_option ("COMMAND", helpTopic, "The command to explain");

    const auto prefix = [&app] {
        for (auto* sub : app.get_subcommands())
            return "kasmo-echo " + sub->get_name() + ": ";

        return std::string ("kasmo-echo: ");
    };

    // A mistyped command is answered with the nearest one.
    if (argc > 1 && argv[1][0] != '-')
    {
        const std::string word = argv[1];
        std::vector<std::string> names;

        for (const auto* sub : app.get_subcommands ([] (CLI::App*) { return true; }))
            names.push_back (sub->get_name());

        if (std::find (names.begin(), names.end(), word) == names.end())
        {
            err << "kasmo-echo: there is no command \"" << word << "\"" << suggestionFor (word, names) << " (see kasmo-echo --help)\n";
            return CommandError::usage;
        }
    }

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
        {
            runRender();
        }
        else if (demo->parsed())
        {
            DemoCommand::run (fileFrom (demoFolder), out);
        }
        else if (info->parsed())
        {
            InfoCommand::run (rate, out);
        }
        else if (presets->parsed())
        {
            PresetsCommand::run (out);
        }
        else if (snapshot->parsed())
        {
            SnapshotCommand::run (fileFrom (picture), scale, out);
        }
        else if (help->parsed())
        {
            // The words --help prints, for the program or for one command.
            if (helpTopic.empty())
            {
                out << app.get_formatter()->make_help (&app, app.get_name(), CLI::AppFormatMode::Normal);
            }
            else
            {
                const auto subs = app.get_subcommands ([&] (CLI::App* sub) { return sub->get_name() == helpTopic; });

                if (subs.empty())
                    throw CommandError ("there is no command \"" + helpTopic + "\" (see kasmo-echo --help)", CommandError::usage);

                out << subs.front()->get_formatter()->make_help (subs.front(), app.get_name() + " " + helpTopic, CLI::AppFormatMode::Normal);
            }
        }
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
