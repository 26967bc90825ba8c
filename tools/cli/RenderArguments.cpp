/*
 * Declares the render command's options and turns their text into RenderCommand::Options. The
 * constructor registers each option with the ParsedCommand and keeps references to the text the
 * parser will fill in, so the command must outlive this object and read must wait for the parse.
 * read settles the file names first, since --out-dir changes what the last one means, and then
 * converts the options one by one. The quantities below serve both steps: their ranges appear in
 * the messages for empty values, and the same limits apply when the numbers are read.
 */
#include "RenderArguments.h"

#include "ArgumentText.h"
#include "CommandError.h"
#include "EchoEngine.h"
#include "NumberArgument.h"
#include "PresetLibrary.h"

#include <CLI/CLI.hpp>

namespace kasmo::cli
{
namespace
{
using Quantity = NumberArgument::Quantity;

// An hour, the upper limit for a tail given as a length.
constexpr double maxTailSeconds = 3600.0;

// Lengths come out in seconds: 500ms is 500 times 0.001, or 0.5. The word "auto" is picked out in
// read before any number is looked for.
const Quantity tailLength { "--tail", "the tail", "s", { { "ms", 0.001 }, { "sec", 1.0 } }, 0.0, maxTailSeconds, false, 0, "auto" };
const Quantity tempo { "--bpm", "the tempo", "BPM", {}, 20.0, 999.0 };
// The upper limit is the engine's own constant. The option's description in the constructor spells
// its range out by hand and does not follow a change here.
const Quantity blockSize { "--block", "the block size", "samples", { { "sample", 1.0 } }, 1.0, kasmo::EchoEngine::maxBlockSize, true };
const Quantity vorbisQuality { "--quality", "the quality", "", {}, 0.0, 10.0 };

// Shown as the footer of the command's help. The parameter names, formats and limits in it are
// plain text, so a change to any of them in the code has to be repeated here.
const char* const help =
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
    "refused. --preset NAME starts from a factory preset or one of yours\n"
    "(kasmo-echo presets lists them; a factory preset wins over one of yours of\n"
    "the same name) and the --set values go on top. --save-preset NAME keeps the\n"
    "settings as one of your presets, in the window's preset menu in every host.\n"
    "\n"
    "Numbers are decimal, with a point (2.5, not 2,5), and may carry their unit,\n"
    "with or without a space: --tail 2s, --tail 500ms, --bpm 96, --rate 44.1k.";

// Spaces around the name and its case do not matter: " WAV24 " is looked up as "wav24". An unknown
// name is quoted as typed, and the names offered come from SoundFormat, so that list follows its
// formats by itself.
SoundFormat::Kind formatNamed (const std::string& name)
{
    if (const auto format = SoundFormat::fromName (ArgumentText::of (name).trim().toLowerCase()))
        return *format;

    throw CommandError ("--format " + name + ": not a format kasmo-echo writes; one of " + SoundFormat::names().joinIntoString (", ").toStdString()
                            + " (wav, aiff and flac are the 24-bit ones)",
                        CommandError::usage);
}
} // namespace

// Each initialiser registers an option as well as setting a member. "FILES" has no dashes and so
// takes the arguments that belong to no option. The tail alone starts with a text, "auto", so that
// read finds a usable value when --tail is not given.
RenderArguments::RenderArguments (ParsedCommand& command)
    : parser (command.getParser()),
      files (command.addValues ("FILES", "IN OUT, or IN... with --out-dir; - is standard input or output",
                                "a file name is empty: IN and OUT name files, or - for standard input and output")),
      outDir (command.addValue ("--out-dir", "Render every IN into this folder, side by side", "a folder")),
      assignments (command.addValues ("--set", "Set a parameter: --set time=750; one per --set", "--set needs ID=VALUE, e.g. --set time=750, not an empty value")),
      bpm (command.addValue ("--bpm", "The host's tempo for synced delays (none: 120 BPM)", "a tempo, " + tempo.range().toStdString())),
      block (command.addValue ("--block", "Host block size, 1 to 65536 (default 512); the output is the same for any", "a block size, " + blockSize.range().toStdString())),
      tail (command.addValue ("--tail", "auto (default): until the echoes have died away, at most 8 s; or seconds", "auto or a length, " + tailLength.range().toStdString(), "auto")),
      preset (command.addValue ("--preset", "Start from a preset, the factory's or yours (kasmo-echo presets), then the --set values", "a name (kasmo-echo presets lists them)")),
      state (command.addValue ("--state", "Load a saved state (from --save-state) before the --set values", "a saved state's file")),
      saveState (command.addValue ("--save-state", "Save the state of this render, to load later with --state", "a file to save the state in")),
      savePreset (command.addValue ("--save-preset", "Save the settings of this render as a preset of yours, for the window and --preset", "a name for the preset")),
      format (command.addValue ("--format", "wav16, wav24 (or wav), wav32f, aiff16, aiff24 (or aiff), flac16, flac24 (or flac), ogg; default: from OUT's name",
                                "a format, one of " + SoundFormat::names().joinIntoString (", ").toStdString())),
      quality (command.addValue ("--quality", "Ogg Vorbis quality, 0 (small) to 10 (best); default 4", "a quality, " + vorbisQuality.range().toStdString()))
{
    // An argument this command does not know is refused here instead of being offered to the
    // program's parser.
    command.getParser().fallthrough (false);
    command.getParser().footer (help);
    outDir.option.type_name ("DIR");
    // An option bound to a list would go on taking the arguments after it. With exactly one value
    // for each --set, "--set mix=30 in.wav out.wav" leaves both names to FILES; repeated --set
    // options still add up through the take_all policy set by addValues.
    command.getParser().get_option ("--set")->type_name ("ID=VALUE")->expected (1)->allow_extra_args (false);
    bpm.option.type_name ("BPM");
    block.option.type_name ("SAMPLES");
    tail.option.type_name ("auto|SECONDS");
    preset.option.type_name ("NAME");
    state.option.type_name ("FILE");
    saveState.option.type_name ("FILE");
    savePreset.option.type_name ("NAME");
    format.option.type_name ("NAME");
    quality.option.type_name ("0-10");
    // A flag carries no value: the parser sets the bool directly, and checkValues passes over it.
    command.getParser().add_flag ("-q,--quiet", quiet, "No summary and no progress bar; warnings and errors still show");
}

// Expects checkValues to have passed. An empty text then means that the option was not given, and
// the matching field keeps the default that Options sets. The first problem found throws, so the
// caller gets complete options or none.
RenderCommand::Options RenderArguments::read() const
{
    // Decides how the names are read: with a folder every name is an input, without one the last
    // name is the output.
    const auto several = ! outDir.text.empty();

    // "--set a=1 b=2": the second assignment would be taken for a file.
    for (const auto& name : files)
        if (name != "-" && name.find ('=') != std::string::npos && ! ArgumentText::fileOf (name).exists())
            throw CommandError (name + " is not a file: --set takes one ID=VALUE each time; write --set " + name, CommandError::usage);

    // With a folder one name is enough; otherwise two are needed. "render in.wav" is told that OUT
    // is missing, and no names at all that IN is.
    if (several ? files.empty() : files.size() < 2)
        throw CommandError (files.empty() ? "IN is required" : "OUT is required (or --out-dir DIR for several inputs)", CommandError::usage);

    // Past this check a render without a folder has exactly two names.
    if (! several && files.size() > 2)
        throw CommandError ("several inputs go into a folder: give --out-dir DIR", CommandError::usage);

    RenderCommand::Options options;
    options.quiet = quiet;

    // Without a folder the last name is left out, so "in.wav out.wav" gives one input. The
    // subtraction cannot wrap below zero, because at least two names are certain by then.
    for (size_t i = 0; i < files.size() - (several ? 0 : 1); ++i)
        options.inputs.push_back (ArgumentText::pathOf (files[i]));

    if (several)
        options.outputFolder = ArgumentText::fileOf (outDir.text);
    else
        options.output = ArgumentText::pathOf (files.back());

    // Passed on as text in the order given; an ID or a value can only be judged against a
    // processor's parameters, and there is no processor here.
    for (const auto& assignment : assignments)
        options.assignments.push_back (ArgumentText::of (assignment));

    if (! bpm.text.empty())
        options.settings.bpm = NumberArgument::read (tempo, ArgumentText::of (bpm.text));

    if (! block.text.empty())
        options.settings.blockSize = static_cast<int> (NumberArgument::read (blockSize, ArgumentText::of (block.text)));

    if (! quality.text.empty())
        options.quality = NumberArgument::read (vorbisQuality, ArgumentText::of (quality.text));

    // Case and surrounding spaces are ignored, so "AUTO" works too. Anything else has to be a
    // length within the limits of tailLength.
    options.settings.tail.automatic = ArgumentText::of (tail.text).trim().equalsIgnoreCase ("auto");

    if (! options.settings.tail.automatic)
        options.settings.tail.seconds = NumberArgument::read (tailLength, ArgumentText::of (tail.text));

    // Asks the parser whether the option was given rather than testing the text, so a name made
    // only of spaces reaches the check below instead of counting as absent.
    if (parser.count ("--preset") > 0)
    {
        if (! state.text.empty())
            throw CommandError ("--preset and --state both say where to start: give one of them", CommandError::usage);

        // checkValues refuses an empty name but lets spaces through; trimming turns those into an
        // empty name, which is refused next.
        const auto name = ArgumentText::of (preset.text).trim();

        if (name.isEmpty())
            throw CommandError ("--preset needs a name (kasmo-echo presets lists them)", CommandError::usage);

        options.preset = name;
    }

    if (! state.text.empty())
        options.state = ArgumentText::fileOf (state.text);

    if (! saveState.text.empty())
        options.saveState = ArgumentText::fileOf (saveState.text);

    if (parser.count ("--save-preset") > 0)
    {
        // Not trimmed, unlike the name for --preset: nameProblem judges the text as typed, and
        // that same text is handed on, so the name checked is the name used.
        const auto name = ArgumentText::of (savePreset.text);

        if (const auto problem = PresetLibrary::nameProblem (name); problem.isNotEmpty())
            throw CommandError (("--save-preset: " + problem).toStdString(), CommandError::usage);

        options.savePreset = name;
    }

    // Left alone when not given, which leaves the choice to OUT's name as the help describes. A
    // name that is not known throws instead of falling back to that.
    if (! format.text.empty())
        options.format = formatNamed (format.text);

    return options;
}

} // namespace kasmo::cli
