#include "RenderCommand.h"

#include "CommandError.h"
#include "OutputFile.h"
#include "ParameterAssignment.h"
#include "ParameterTexts.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "SoundFileReader.h"
#include "TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace
{
/** The largest saved state read; the processor refuses larger blocks anyway. */
constexpr juce::int64 maxStateFileBytes = 4 * 1024 * 1024;

juce::String seconds (juce::int64 frames, double sampleRate)
{
    return juce::String (static_cast<double> (frames) / sampleRate, 2) + " s";
}

juce::String decibels (float level)
{
    return juce::String (juce::Decibels::gainToDecibels (level, -200.0f), 1) + " dBFS";
}

/** The processor's settings for every render: the preset or the state, then the assignments. */
struct Setup
{
    const RenderCommand::Options& options;

    /** Applies the settings; returns what the processor holds differently
        from what was asked for. */
    juce::StringArray applyTo (KasmoEchoProcessor& processor) const
    {
        juce::StringArray notes;

        if (options.preset != nullptr)
            kasmo::FactoryPresets::applyTo (*options.preset, processor);

        if (options.state.has_value())
            notes.addArray (RenderCommand::loadState (processor, *options.state));

        for (const auto& text : options.assignments)
            ParameterAssignment (text).applyTo (processor);

        notes.addIfNotAlreadyThere (syncedLimitNote (processor));
        notes.removeEmptyStrings();
        return notes;
    }

    /** A synced delay longer than the longest delay is held there: said,
        since the echoes then come sooner than the note asked for. */
    juce::String syncedLimitNote (KasmoEchoProcessor& processor) const
    {
        if (processor.apvts.getRawParameterValue ("sync")->load() < 0.5f)
            return {};

        const auto bpm = options.settings.bpm.value_or (KasmoEchoProcessor::defaultBpm);
        const auto division = static_cast<int> (processor.apvts.getRawParameterValue ("division")->load());
        const auto length = KasmoEchoProcessor::syncedLengthMs (bpm, division);

        if (length <= KasmoEchoProcessor::maxSyncedMs)
            return {};

        return KasmoEchoProcessor::divisionNames()[division] + " at " + juce::String (bpm, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".")
               + " BPM is " + ParameterTexts::timeText (length) + "; Time is limited to " + ParameterTexts::timeText (KasmoEchoProcessor::maxSyncedMs);
    }
};

/** Where one input goes and how. */
struct Job
{
    juce::String input;
    juce::String output;
    SoundFormat::Kind format;
};

/** What one render says, gathered so that renders side by side do not mix their lines. */
struct Report
{
    juce::String done;
    juce::StringArray warnings;
};

bool isDeviceOrPipe (const juce::String& path)
{
    struct stat status
    {
    };

    return ::stat (path.toRawUTF8(), &status) == 0 && ! S_ISREG (status.st_mode) && ! S_ISDIR (status.st_mode);
}

SoundFormat::Kind formatFor (const RenderCommand::Options& options, const juce::String& output)
{
    if (output != OutputFile::standardOutput && juce::File (output).isDirectory())
        throw CommandError ((output + " is a folder").toStdString());

    if (options.format.has_value())
    {
        // A name that says another kind of file than the one written would
        // mislead every program that opens it.
        const auto named = SoundFormat::containerNamed (output);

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

    const auto stem = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    return stem + SoundFormat::extension (*options.format);
}

Report renderOne (const Job& job, const RenderCommand::Options& options, const Setup& setup, bool showProgress)
{
    KasmoEchoProcessor processor;
    setup.applyTo (processor);

    SoundFileReader reader (job.input);
    const auto rate = reader.getSampleRate();
    const auto inputFrames = reader.getLengthInFrames();

    if (reader.getNumChannels() > 2)
        throw CommandError ((reader.getName() + " has " + juce::String (reader.getNumChannels()) + " channels; the echo takes mono or stereo").toStdString());

    if (inputFrames <= 0)
        throw CommandError ((reader.getName() + " holds no audio").toStdString());

    OfflineRenderer renderer (processor, rate, reader.getNumChannels(), options.settings);
    OutputFile output (job.output);
    SoundFileWriter writer (output.getFileDescriptor(), output.getName(), job.format, rate, renderer.getNumOutputChannels(), reader.getTags(),
                            options.quality);

    OfflineRenderer::Result result;

    {
        ProgressBar bar ("render", renderer.getMaximumLength (inputFrames), rate);
        const auto read = [&reader] (float* const* channels, int n) { return reader.read (channels, n); };
        const auto write = [&writer] (const float* const* channels, int n) { writer.write (channels, n); };
        const auto progress = [&bar, showProgress] (juce::int64 done) {
            if (showProgress)
                bar.update (done);
        };
        result = renderer.render (inputFrames, read, write, progress);
    }

    writer.finish();
    output.commit();

    Report report;
    report.done = output.getName() + ": " + SoundFormat::describe (job.format) + ", " + juce::String (renderer.getNumOutputChannels()) + " channels, "
                  + juce::String (juce::roundToInt (rate)) + " Hz, " + seconds (result.frames, rate) + " (input " + seconds (result.inputFrames, rate)
                  + ", tail " + seconds (result.frames - result.inputFrames, rate) + ")";

    if (result.inputFrames < reader.getPromisedLength() || reader.getReadProblem().isNotEmpty())
    {
        const auto promised = reader.getPromisedLength() > result.inputFrames ? ", but its header promises " + seconds (reader.getPromisedLength(), rate)
                                                                              : juce::String();
        const auto problem = reader.getReadProblem().isNotEmpty() ? " (" + reader.getReadProblem() + ")" : juce::String();
        report.warnings.add (reader.getName() + " ends after " + seconds (result.inputFrames, rate) + promised + problem + "; rendered what is there");
    }

    if (result.cut)
        report.warnings.add ("the echoes were still at " + decibels (result.level) + " when the tail ended at its "
                             + seconds (result.frames - result.inputFrames, rate) + " limit: its last "
                             + juce::String (juce::roundToInt (OfflineRenderer::fadeSeconds * 1000.0)) + " ms fade out (a longer --tail SECONDS keeps more of them)");

    if (writer.getNumClippedSamples() > 0)
        report.warnings.add (juce::String (writer.getNumClippedSamples()) + " samples beyond full scale were clipped; --format wav32f keeps them");

    return report;
}

std::vector<Job> jobsFor (const RenderCommand::Options& options)
{
    std::vector<Job> jobs;

    if (! options.outputFolder.has_value())
    {
        jobs.push_back ({ options.inputs.front(), options.output, formatFor (options, options.output) });
        return jobs;
    }

    const auto& folder = *options.outputFolder;

    if (folder.exists() && ! folder.isDirectory())
        throw CommandError (("the output folder " + folder.getFullPathName() + " is a file").toStdString());

    for (const auto& input : options.inputs)
    {
        if (input == SoundFileReader::standardInput)
            throw CommandError ("standard input (-) cannot be one of several inputs", CommandError::usage);

        const auto output = folder.getChildFile (outputNameFor (input, options)).getFullPathName();

        for (const auto& earlier : jobs)
            if (earlier.output == output)
                throw CommandError ((earlier.input + " and " + input + " would both be written to " + output).toStdString(), CommandError::usage);

        jobs.push_back ({ input, output, formatFor (options, output) });
    }

    return jobs;
}

/** Checks every file the command will write before anything is read or
    written: each can be written where it lands, none is an input, and no two
    land in one place (also through links). */
void checkWrites (const std::vector<Job>& jobs, const RenderCommand::Options& options)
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

        const auto landsAt = folder.has_value() ? juce::File (*folder).getChildFile (juce::File (job.output).getFileName()).getFullPathName()
                                                : OutputFile::whereItLands (job.output);
        written.push_back ({ job.output, landsAt });
    }

    if (options.saveState.has_value())
        written.push_back ({ "--save-state " + options.saveState->getFullPathName(), OutputFile::whereItLands (options.saveState->getFullPathName()) });

    const auto same = [] (const juce::String& a, const juce::String& b) { return a == b || PendingFile::sameFile (juce::File (a), juce::File (b)); };

    for (size_t i = 0; i < written.size(); ++i)
    {
        for (const auto& input : options.inputs)
            if (input != SoundFileReader::standardInput && same (input, written[i].landsAt))
                throw CommandError ((written[i].name + " is the input file itself; the input is never overwritten").toStdString());

        for (size_t j = 0; j < i; ++j)
            if (same (written[i].landsAt, written[j].landsAt))
                throw CommandError ((written[j].name + " and " + written[i].name + " name the same file; give each its own").toStdString(),
                                    CommandError::usage);
    }
}
} // namespace

juce::StringArray RenderCommand::loadState (KasmoEchoProcessor& processor, const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        throw CommandError ((path + " is a folder, not a saved state").toStdString());

    if (! file.existsAsFile())
        throw CommandError ((path + " does not exist").toStdString());

    if (file.getSize() > maxStateFileBytes)
        throw CommandError ((path + " is too large to be a saved state").toStdString());

    juce::MemoryBlock block;

    if (! file.loadFileAsData (block))
        throw CommandError ((path + " cannot be read").toStdString());

    // The processor says nothing when it refuses a state: a state it accepts
    // replaces its parameter tree.
    const auto before = processor.apvts.state;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    if (processor.apvts.state == before)
        throw CommandError ((path + " is not a Kasmo Echo state (the processor rejected it)").toStdString());

    // A value beyond a parameter's range (a state edited by hand) is held at
    // the range's end: said, since the sound is then not what the file says.
    juce::StringArray notes;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
    {
        for (const auto* element : xml->getChildIterator())
        {
            auto* parameter = processor.apvts.getParameter (element->getStringAttribute ("id"));
            const auto written = element->getStringAttribute ("value");
            const auto value = written.getDoubleValue();

            if (parameter == nullptr || ! element->hasAttribute ("value"))
                continue;

            const auto& range = parameter->getNormalisableRange();

            if (! std::isfinite (value) || value < range.start || value > range.end)
                notes.add (file.getFileName() + " holds " + element->getStringAttribute ("id") + "=" + written + ", outside "
                           + parameter->getName (64) + "'s range; it plays as " + parameter->getCurrentValueAsText());
        }
    }

    return notes;
}

void RenderCommand::saveState (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    OutputFile output (file.getFullPathName());

    if (! TemporaryFile::writeAll (output.getFileDescriptor(), block.getData(), block.getSize()))
        throw CommandError (("cannot write " + output.getName() + ": " + juce::String (std::strerror (errno))).toStdString());

    output.commit();
}

void RenderCommand::run (const Options& options, std::ostream& out, std::ostream& err)
{
    // Every mistake shows before anything is read or written: the files to
    // write, then the settings.
    const auto jobs = jobsFor (options);
    checkWrites (jobs, options);

    const Setup setup { options };
    KasmoEchoProcessor settings;
    const auto notes = setup.applyTo (settings);

    if (options.outputFolder.has_value() && ! options.outputFolder->isDirectory())
        if (const auto made = options.outputFolder->createDirectory(); made.failed())
            throw CommandError (("cannot make the output folder " + options.outputFolder->getFullPathName() + ": " + made.getErrorMessage()).toStdString());

    // Warnings change what is written, so --quiet keeps them; it silences the
    // summaries and the progress bar.
    const auto warn = [&err] (const juce::String& prefix, const juce::StringArray& lines) {
        for (const auto& line : lines)
            err << "kasmo-echo render: " << prefix << line << "\n";
    };

    warn ({}, notes);

    if (jobs.size() == 1)
    {
        const auto& job = jobs.front();
        const auto report = renderOne (job, options, setup, ! options.quiet);

        if (! options.quiet)
            (job.output == OutputFile::standardOutput ? err : out) << report.done << "\n";

        warn ({}, report.warnings);
    }
    else
    {
        std::mutex lines;
        std::atomic<size_t> next { 0 };
        std::atomic<int> failed { 0 };

        const auto work = [&] {
            for (auto i = next++; i < jobs.size(); i = next++)
            {
                try
                {
                    const auto report = renderOne (jobs[i], options, setup, false);
                    const std::lock_guard<std::mutex> lock (lines);

                    if (! options.quiet)
                        out << report.done << "\n";

                    warn (jobs[i].input + ": ", report.warnings);
                }
                catch (const std::exception& e)
                {
                    ++failed;
                    const std::lock_guard<std::mutex> lock (lines);
                    err << "kasmo-echo render: " << e.what() << "\n";
                }
            }
        };

        const auto cores = static_cast<size_t> (juce::jmax (1u, std::thread::hardware_concurrency()));
        std::vector<std::thread> workers;

        for (size_t t = 1; t < juce::jmin (cores, jobs.size()); ++t)
            workers.emplace_back (work);

        work();

        for (auto& worker : workers)
            worker.join();

        const auto total = static_cast<int> (jobs.size());

        if (failed > 0)
            throw CommandError ((juce::String (total - failed) + " of " + juce::String (total) + " files rendered into "
                                 + options.outputFolder->getFullPathName() + "; " + juce::String (failed.load()) + " failed")
                                    .toStdString());

        if (! options.quiet)
            out << "All " << total << " files rendered into " << options.outputFolder->getFullPathName() << "\n";
    }

    if (options.saveState.has_value())
        saveState (settings, *options.saveState);
}
