/*
 * Turns render options into a list of input, output and format, and refuses combinations that
 * would lose or mislabel a file. The plan comes first: it names the outputs, picks their formats
 * and catches inputs that would share a name in the folder. Its jobs then go to checkWrites, which
 * compares the places where files will really land with the inputs and with one another. Nothing
 * is created here; both steps only look at names and at the file system, and report a refusal by
 * throwing CommandError.
 */
#include "RenderJob.h"

#include "CommandError.h"
#include "OutputFile.h"
#include "PendingFile.h"
#include "SoundFileReader.h"

#include <sys/stat.h>

namespace kasmo::cli
{
namespace
{
// A path that cannot be examined, such as one that does not exist yet, gives false. As stat
// follows links, a link to a pipe counts as a pipe.
bool isDeviceOrPipe (const juce::String& path)
{
    struct stat status
    {
    };

    return ::stat (path.toRawUTF8(), &status) == 0 && ! S_ISREG (status.st_mode) && ! S_ISDIR (status.st_mode);
}

// The order of the cases matters: a folder is refused whatever the format, then --format decides,
// then standard output takes its default, then the extension, and last a device or pipe. A name
// that fits none of them is a usage error.
SoundFormat::Kind formatFor (const RenderCommand::Options& options, const juce::String& output)
{
    if (output != OutputFile::standardOutput && juce::File (output).isDirectory())
        throw CommandError ((output + " is a folder").toStdString());

    if (options.format.has_value())
    {
        // A name that says another kind of file than the one written would
        // mislead every program that opens it.
        const auto named = SoundFormat::containerNamed (output);

        // Only a name that claims another container is refused: "mix.flac" with a WAV format is,
        // while a name that containerNamed has no answer for passes.
        if (output != OutputFile::standardOutput && named.isNotEmpty() && named != SoundFormat::container (*options.format))
            throw CommandError ((output + " is named as a " + named + " file, but --format " + SoundFormat::nameOf (*options.format) + " writes "
                                 + SoundFormat::describe (*options.format) + ": change the name or the format")
                                    .toStdString(),
                                CommandError::usage);

        return *options.format;
    }

    if (output == OutputFile::standardOutput)
        return SoundFormat::Kind::wav24;

    if (const auto byName = SoundFormat::fromExtension (output))
        return *byName;

    // A device or a pipe, written straight through as standard output is,
    // takes WAV as standard output does.
    if (isDeviceOrPipe (output))
        return SoundFormat::Kind::wav24;

    throw CommandError (("cannot tell the format of " + output + " from its name: end it in .wav, .aif, .aiff, .flac, .ogg or .oga, or give --format ("
                         + SoundFormat::names().joinIntoString (", ") + ")")
                            .toStdString(),
                        CommandError::usage);
}

/** The name an input's output takes in the output folder: the input's own,
    unless the format written is another kind of file than its extension
    says, which then gives way to the format's. */
juce::String outputNameFor (const juce::String& input, const RenderCommand::Options& options)
{
    const auto name = juce::File (input).getFileName();

    if (! options.format.has_value() || SoundFormat::containerNamed (name) == SoundFormat::container (*options.format))
        return name;

    // Only the last extension gives way: "take.1.aif" has the stem "take.1". A name without a dot
    // is its own stem.
    const auto stem = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    return stem + SoundFormat::extension (*options.format);
}
} // namespace

std::vector<RenderJob> RenderJob::plan (const RenderCommand::Options& options)
{
    std::vector<RenderJob> jobs;

    if (! options.outputFolder.has_value())
    {
        // Without a folder only the first input is used, so the options must hold at least one.
        jobs.push_back ({ options.inputs.front(), options.output, formatFor (options, options.output) });
        return jobs;
    }

    const auto& folder = *options.outputFolder;

    if (folder.exists() && ! folder.isDirectory())
        throw CommandError (("the output folder " + folder.getFullPathName() + " is a file").toStdString());

    for (const auto& input : options.inputs)
    {
        if (input == SoundFileReader::standardInput)
            throw CommandError ("standard input (-) has no name for a file in --out-dir: render it on its own, as render - OUT", CommandError::usage);

        const auto output = folder.getChildFile (outputNameFor (input, options)).getFullPathName();

        // Inputs from different folders can share a name, as a/kick.wav and b/kick.wav do, and
        // --format can bring names together: with FLAC, kick.wav and kick.aif would take the same
        // name. This compares the text of the paths; links are left to checkWrites.
        for (const auto& earlier : jobs)
            if (earlier.output == output)
                throw CommandError ((earlier.input + " and " + input + " would both be written to " + output).toStdString(), CommandError::usage);

        jobs.push_back ({ input, output, formatFor (options, output) });
    }

    return jobs;
}

void RenderJob::checkWrites (const std::vector<RenderJob>& jobs, const RenderCommand::Options& options)
{
    struct Written
    {
        juce::String name;
        juce::String landsAt;
    };

    std::vector<Written> written;

    // An output folder still to be made is checked as a new file in its parent.
    const auto folder = options.outputFolder.has_value() && ! options.outputFolder->isDirectory()
                            ? std::optional<juce::String> (OutputFile::whereItLands (options.outputFolder->getFullPathName()))
                            : std::nullopt;

    for (const auto& job : jobs)
    {
        if (job.output == OutputFile::standardOutput)
            continue;

        // With the folder still missing, the job's file name is joined to the place where the
        // folder will land. Otherwise the output's own path is followed.
        const auto landsAt = folder.has_value() ? juce::File (*folder).getChildFile (juce::File (job.output).getFileName()).getFullPathName()
                                                : OutputFile::whereItLands (job.output);
        written.push_back ({ job.output, landsAt });
    }

    // The saved state joins the list, so it can replace neither an input nor an output. Its name
    // carries the option, which tells the user in the error where the path came from.
    if (options.saveState.has_value())
        written.push_back ({ "--save-state " + options.saveState->getFullPathName(), OutputFile::whereItLands (options.saveState->getFullPathName()) });

    // Equal paths count as the same even when no file is there yet; different paths need the
    // comparison of the files themselves.
    const auto same = [] (const juce::String& a, const juce::String& b) { return a == b || PendingFile::sameFile (juce::File (a), juce::File (b)); };

    for (size_t i = 0; i < written.size(); ++i)
    {
        // The comparison takes in all inputs and not just the job's own, since in a batch the
        // output of one file may land on the input of another.
        for (const auto& input : options.inputs)
            if (input != SoundFileReader::standardInput && same (input, written[i].landsAt))
                throw CommandError ((written[i].name + " is the input file itself; the input is never overwritten").toStdString());

        // Looking only at earlier entries compares each pair once and keeps an entry from being
        // matched with itself.
        for (size_t j = 0; j < i; ++j)
            if (same (written[i].landsAt, written[j].landsAt))
                throw CommandError ((written[j].name + " and " + written[i].name + " name the same file; give each its own").toStdString(),
                                    CommandError::usage);
    }
}

} // namespace kasmo::cli
