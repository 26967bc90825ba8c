#include "CommandLine.h"

#include "CommandError.h"
#include "DemoCommand.h"
#include "EchoEngine.h"
#include "FactoryPresets.h"
#include "HelpLayout.h"
#include "InfoCommand.h"
#include "NearestName.h"
#include "NumberArgument.h"
#include "PresetsCommand.h"
#include "RenderCommand.h"
#include "SnapshotCommand.h"
#include "zavrin/PlainNumber.h"
#include "zavrin/TextFromBytes.h"
#include "zavrin/UpdateCheck.h"
#include "zavrin/WindowScale.h"

#include <CLI/CLI.hpp>

#include <map>

namespace
{
constexpr double maxTailSeconds = 3600.0;

using Quantity = NumberArgument::Quantity;

const Quantity tailLength { "--tail", "the tail", "s", { { "ms", 0.001 }, { "sec", 1.0 } }, 0.0, maxTailSeconds, false, 0, "auto" };
const Quantity tempo { "--bpm", "the tempo", "BPM", {}, 20.0, 999.0 };
const Quantity blockSize { "--block", "the block size", "samples", { { "sample", 1.0 } }, 1.0, kasmo::EchoEngine::maxBlockSize, true };
const Quantity vorbisQuality { "--quality", "the quality", "", {}, 0.0, 10.0 };
const Quantity sampleRate { "--rate", "the sample rate", "Hz", { { "kHz", 1000.0 }, { "k", 1000.0 } }, kasmo::EchoEngine::minSampleRate, kasmo::EchoEngine::maxSampleRate };

/** An argument as text: the one door through which the command line's
    bytes become the framework's strings. */
juce::String textOf (const std::string& argument)
{
    return zavrin::textFromBytes (argument.data(), argument.size());
}

juce::File fileFrom (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (textOf (path));
}

/** A path as given, made absolute; "-" stays "-". */
juce::String pathFrom (const std::string& path)
{
    return path == "-" ? juce::String ("-") : fileFrom (path).getFullPathName();
}

const char* const programHelp = "Kasmo Echo, the warm analog delay of Mirrowfen Audio, from the command line.";

/** The window's zooms as the snapshot's --scale takes them: "0.75, 1, ... or 3". */
std::string zoomList()
{
    std::string list;
    const auto& steps = zavrin::WindowScale::zoomSteps;

    for (size_t i = 0; i < steps.size(); ++i)
        list += (i == 0 ? "" : i + 1 == steps.size() ? " or "
                                                     : ", ")
                + juce::String (steps[i], 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".").toStdString();

    return list;
}

bool isZoomStep (const std::string& text)
{
    const auto value = zavrin::PlainNumber::read (textOf (text));
    const auto& steps = zavrin::WindowScale::zoomSteps;
    return value.has_value() && std::any_of (steps.begin(), steps.end(), [&value] (double step) { return zavrin::WindowScale::same (step, *value); });
}

const char* const renderHelp =
    "Runs the echo over sound files as a host would, and writes each result at its\n"
    "input's rate:\n"
    "  kasmo-echo render IN OUT [OPTIONS]      one file\n"
    "  kasmo-echo render IN... --out-dir DIR   several, each into the folder DIR\n"
    "Options and file names go in any order; -- ends the options (for file names\n"
    "that begin with -).\n"
    "\n"
    "IN may be WAV, AIFF, FLAC, Ogg Vorbis or anything else libsndfile reads,\n"
    "mono (mono in, stereo out) or stereo, at 8 to 768 kHz; - reads standard\n"
    "input (not with --out-dir). OUT's format follows its name (.wav, .aif or\n"
    ".aiff, .flac, .ogg or .oga) unless --format says; - writes standard output\n"
    "(WAV unless --format says). With --out-dir each output takes its input's\n"
    "name, with the extension of the format written; the folder is made if it is\n"
    "missing. OUT lines up with IN sample for sample (the plug-in's latency is\n"
    "taken off) and is complete or untouched: a file is written under a temporary\n"
    "name and renamed into place, through a symbolic link to its target; a device\n"
    "or a pipe is written straight through. IN is never changed.\n"
    "\n"
    "Parameters (kasmo-echo info lists them), as the window shows them, with or\n"
    "without the unit, one --set for each:\n"
    "  --set time=750  --set time=\"1.50 s\"  --set feedback=60  --set mix=30%\n"
    "  --set tone=\"4.5 kHz\"  --set drive=Off  --set character=Iron  --set sync=on\n"
    "  --set division=1/8D  (also 1/8., \"1/8 dotted\" or 3/16; 1/8T, \"1/8 triplet\")\n"
    "A bare amount is a percentage: mix=50 is half, and mix=0.5 is refused (write\n"
    "50, or 0.5% if you mean it). Choices take their names only; switches take on\n"
    "or off (also yes, no, true, false, 1, 0). A value outside its range is\n"
    "refused. --preset NAME starts from a factory preset (kasmo-echo presets\n"
    "lists them) and the --set values go on top.\n"
    "\n"
    "Numbers are decimal, with a point (2.5, not 2,5), and may carry their unit,\n"
    "with or without a space: --tail 2s, --tail 500ms, --bpm 96, --rate 44.1k.";

/** Refuses an empty value of any option that takes one, and a value given
    twice to an option that takes one only: the framework would skip the
    first and keep the second without a word. */
void checkValues (const CLI::App& command, const std::map<std::string, std::string>& wanted)
{
    for (const auto* option : command.get_options())
    {
        // Switches such as --quiet take no value.
        if (option->get_type_size_max() == 0)
            continue;

        const auto name = option->get_name();
        const auto& given = option->results();

        if (std::any_of (given.begin(), given.end(), [] (const std::string& value) { return value.empty(); }))
        {
            const auto what = wanted.find (name);
            throw CommandError (what != wanted.end() ? what->second : name + " needs a value, not an empty one", CommandError::usage);
        }

        if (given.size() > 1 && option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll)
        {
            std::string values;

            for (const auto& value : given)
                values += (values.empty() ? "" : ", ") + value;

            throw CommandError (name + " is given " + std::to_string (given.size()) + " times (" + values + "); give it once", CommandError::usage);
        }
    }
}

/** The help of the program or of one of its commands, as the user's
    terminal shows it best; program names the program before a command. */
void printHelp (CLI::App& command, std::ostream& out, const std::string& program = {})
{
    const auto name = program.empty() ? command.get_name() : program + " " + command.get_name();
    out << HelpLayout::wrap (command.get_formatter()->make_help (&command, name, CLI::AppFormatMode::Normal), HelpLayout::width());
}
} // namespace

int CommandLine::run (int argc, const char* const* rawArguments, std::ostream& out, std::ostream& err)
{
    // Every argument as well-formed UTF-8 before anything reads it: the
    // framework's string code counts an overlong NUL two ways.
    std::vector<std::string> arguments;

    for (int i = 0; i < argc; ++i)
        arguments.push_back (zavrin::textFromBytes (rawArguments[i]).toStdString());

    std::vector<const char*> argv;

    for (const auto& argument : arguments)
        argv.push_back (argument.c_str());

    const auto version = "kasmo-echo " + zavrin::UpdateCheck::getOwnVersion().toStdString();
    CLI::App app (programHelp, "kasmo-echo");
    app.require_subcommand (1);
    // A second value of an option that takes one is refused by checkValues,
    // in words of its own.
    app.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag ("--version", version);
    app.footer ("Run `kasmo-echo help COMMAND` or `kasmo-echo COMMAND --help` for a command's options.");
    app.get_formatter()->column_width (26);

    // render
    std::vector<std::string> files, assignments;
    std::string tail = "auto", bpm, block, quality, preset, state, saveState, format, outDir;
    RenderCommand::Options renderOptions;

    auto* render = app.add_subcommand ("render", "Render sound files through the echo")->fallthrough (false);
    render->set_version_flag ("--version", version);
    render->footer (renderHelp);
    render->add_option ("FILES", files, "IN OUT, or IN... with --out-dir; - is standard input or output")->take_all();
    render->add_option ("--out-dir", outDir, "Render every IN into this folder, side by side")->type_name ("DIR");
    render->add_option ("--set", assignments, "Set a parameter: --set time=750; one per --set")
        ->type_name ("ID=VALUE")
        ->expected (1)
        ->take_all()
        ->allow_extra_args (false);
    render->add_option ("--bpm", bpm, "The host's tempo for synced delays (none: 120 BPM)")->type_name ("BPM");
    render->add_option ("--block", block, "Host block size, 1 to 65536 (default 512); the output is the same for any")
        ->type_name ("SAMPLES");
    render->add_option ("--tail", tail, "auto (default): until the echoes have died away, at most 8 s; or seconds")
        ->type_name ("auto|SECONDS");
    auto* presetOption = render->add_option ("--preset", preset, "Start from a factory preset (kasmo-echo presets), then the --set values")->type_name ("NAME");
    render->add_option ("--state", state, "Load a saved state (from --save-state) before the --set values")->type_name ("FILE");
    render->add_option ("--save-state", saveState, "Save the state of this render, to load later with --state")->type_name ("FILE");
    render->add_option ("--format", format,
                        "wav16, wav24 (or wav), wav32f, aiff16, aiff24 (or aiff), flac16, flac24 (or flac), ogg; default: from OUT's name")
        ->type_name ("NAME");
    render->add_option ("--quality", quality, "Ogg Vorbis quality, 0 (small) to 10 (best); default 4")->type_name ("0-10");
    render->add_flag ("-q,--quiet", renderOptions.quiet, "No summary and no progress bar; warnings and errors still show");

    const auto runRender = [&] {
        const auto several = ! outDir.empty();

        // "--set a=1 b=2": the second assignment would be taken for a file.
        for (const auto& name : files)
            if (name != "-" && name.find ('=') != std::string::npos && ! fileFrom (name).exists())
                throw CommandError (name + " is not a file: --set takes one ID=VALUE each time; write --set " + name, CommandError::usage);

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
            renderOptions.assignments.push_back (textOf (a));

        if (! bpm.empty())
            renderOptions.settings.bpm = NumberArgument::read (tempo, textOf (bpm));

        if (! block.empty())
            renderOptions.settings.blockSize = static_cast<int> (NumberArgument::read (blockSize, textOf (block)));

        if (! quality.empty())
            renderOptions.quality = NumberArgument::read (vorbisQuality, textOf (quality));

        renderOptions.settings.tail.automatic = textOf (tail).trim().equalsIgnoreCase ("auto");

        if (! renderOptions.settings.tail.automatic)
            renderOptions.settings.tail.seconds = NumberArgument::read (tailLength, textOf (tail));

        if (presetOption->count() > 0)
        {
            if (textOf (preset).trim().isEmpty())
                throw CommandError ("--preset needs a name (kasmo-echo presets lists them)", CommandError::usage);

            if (! state.empty())
                throw CommandError ("--preset and --state both say where to start: give one of them", CommandError::usage);

            renderOptions.preset = kasmo::FactoryPresets::find (textOf (preset));

            if (renderOptions.preset == nullptr)
            {
                std::vector<std::string> names;
                for (const auto& candidate : kasmo::FactoryPresets::all())
                    names.push_back (candidate.name);

                throw CommandError ("there is no factory preset \"" + preset + "\"" + NearestName::suggestion (preset, names)
                                        + " (kasmo-echo presets lists them)",
                                    CommandError::usage);
            }
        }

        if (! state.empty())
            renderOptions.state = fileFrom (state);

        if (! saveState.empty())
            renderOptions.saveState = fileFrom (saveState);

        if (! format.empty())
        {
            renderOptions.format = SoundFormat::fromName (textOf (format).trim().toLowerCase());

            if (! renderOptions.format.has_value())
                throw CommandError ("--format " + format + ": not a format kasmo-echo writes; one of " + SoundFormat::names().joinIntoString (", ").toStdString()
                                        + " (wav, aiff and flac are the 24-bit ones)",
                                    CommandError::usage);
        }

        RenderCommand::run (renderOptions, out, err);
    };

    // demo
    std::string demoFolder;
    auto* demo = app.add_subcommand ("demo", "Render a short phrase through five settings, with pictures");
    demo->set_version_flag ("--version", version);
    demo->footer ("Writes dry.wav and, for each setting, a WAV and a PNG of its waveforms and\n"
                  "spectrogram. The folder is made if needed; files of the same names in it are\n"
                  "replaced.");
    demo->add_option ("OUTDIR", demoFolder, "The folder to write into")->required();

    // info
    std::string rate;
    auto* info = app.add_subcommand ("info", "Show the plug-in's identity, parameters, latency and layouts");
    info->set_version_flag ("--version", version);
    info->add_option ("--rate", rate, "The sample rate for the latency, 8000 to 768000 (default 48000)")->type_name ("HZ");

    // snapshot
    std::string picture;
    std::string scale = "1";
    auto* snapshot = app.add_subcommand ("snapshot", "Draw the plug-in's window into a PNG file, with no display");
    snapshot->set_version_flag ("--version", version);
    snapshot->add_option ("OUT", picture, "The PNG file to write")->required();
    snapshot->add_option ("--scale", scale, "One of the window's zooms: " + zoomList() + " (1 gives 860 x 530 pixels)")
        ->check (CLI::Validator ([] (const std::string& text) { return isZoomStep (text) ? std::string() : "the scale must be one of the window's zooms: " + zoomList(); }, "ZOOM"))
        ->capture_default_str();

    // presets
    auto* presets = app.add_subcommand ("presets", "List the factory presets, with what each sets");
    presets->set_version_flag ("--version", version);

    // help
    std::string helpTopic;
    auto* help = app.add_subcommand ("help", "Show the help of the program or of one command");
    help->set_version_flag ("--version", version);
    help->add_option ("COMMAND", helpTopic, "The command to explain");

    const auto prefix = [&app] {
        for (auto* sub : app.get_subcommands())
            return "kasmo-echo " + sub->get_name() + ": ";

        return std::string ("kasmo-echo: ");
    };

    const auto commandNamed = [&app] (const std::string& name) -> CLI::App* {
        const auto subs = app.get_subcommands ([&] (CLI::App* sub) { return sub->get_name() == name; });
        return subs.empty() ? nullptr : subs.front();
    };

    if (argc > 1 && argv[1][0] != '-')
    {
        const std::string word = argv[1];

        // A mistyped command is answered with the nearest one.
        if (commandNamed (word) == nullptr)
        {
            std::vector<std::string> names;

            for (const auto* sub : app.get_subcommands ([] (CLI::App*) { return true; }))
                names.push_back (sub->get_name());

            err << "kasmo-echo: there is no command \"" << word << "\"" << NearestName::suggestion (word, names) << " (see kasmo-echo --help)\n";
            return CommandError::usage;
        }

        // "kasmo-echo render help" asks for the command's help, as "help render" does.
        if (argc == 3 && std::string (argv[2]) == "help")
        {
            printHelp (*commandNamed (word), out, app.get_name());
            return 0;
        }
    }

    try
    {
        app.parse (argc, argv.data());
    }
    catch (const CLI::CallForHelp&)
    {
        // The help of the command it was asked of.
        for (auto* sub : app.get_subcommands())
        {
            printHelp (*sub, out, app.get_name());
            return 0;
        }

        printHelp (app, out);
        return 0;
    }
    catch (const CLI::CallForVersion& e)
    {
        out << e.what() << "\n";
        return 0;
    }
    catch (const CLI::ParseError& e)
    {
        err << prefix() << e.what() << " (see --help)\n";
        return CommandError::usage;
    }

    // What each option takes, for the message that refuses an empty value.
    const auto needs = [] (const std::string& option, const std::string& what) { return std::pair { option, option + " needs " + what + ", not an empty value" }; };
    const std::map<std::string, std::string> wanted {
        { "FILES", "a file name is empty: IN and OUT name files, or - for standard input and output" },
        needs ("--out-dir", "a folder"),
        needs ("--set", "ID=VALUE, e.g. --set time=750"),
        needs ("--bpm", "a tempo, " + tempo.range().toStdString()),
        needs ("--block", "a block size, " + blockSize.range().toStdString()),
        needs ("--tail", "auto or a length, " + tailLength.range().toStdString()),
        needs ("--preset", "a name (kasmo-echo presets lists them)"),
        needs ("--state", "a saved state's file"),
        needs ("--save-state", "a file to save the state in"),
        needs ("--format", "a format, one of " + SoundFormat::names().joinIntoString (", ").toStdString()),
        needs ("--quality", "a quality, " + vorbisQuality.range().toStdString()),
        needs ("--rate", "a sample rate, " + sampleRate.range().toStdString()),
        needs ("OUTDIR", "a folder"),
        needs ("OUT", "a PNG file"),
        needs ("COMMAND", "a command's name (see kasmo-echo --help)"),
    };

    try
    {
        for (const auto* sub : app.get_subcommands())
            checkValues (*sub, wanted);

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
            InfoCommand::run (rate.empty() ? 48000.0 : NumberArgument::read (sampleRate, textOf (rate)), out);
        }
        else if (presets->parsed())
        {
            PresetsCommand::run (out);
        }
        else if (snapshot->parsed())
        {
            SnapshotCommand::run (fileFrom (picture), zavrin::PlainNumber::read (textOf (scale)).value_or (1.0), out);
        }
        else if (help->parsed())
        {
            if (helpTopic.empty())
            {
                printHelp (app, out);
            }
            else
            {
                auto* command = commandNamed (helpTopic);

                if (command == nullptr)
                    throw CommandError ("there is no command \"" + helpTopic + "\" (see kasmo-echo --help)", CommandError::usage);

                printHelp (*command, out, app.get_name());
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
