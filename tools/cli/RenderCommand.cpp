#include "RenderCommand.h"

#include "CommandError.h"
#include "EchoEngine.h"
#include "OutputFile.h"
#include "ParameterAssignment.h"
#include "ParameterTexts.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "SoundFileReader.h"
#include "TemporaryFile.h"

#include <algorithm>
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

/** A number as short as it can be written: 96, 92.5. */
juce::String shortNumber (double value)
{
    return juce::String (value, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

/** The output folder, made when the first output is about to be written
    into it (after its input was found fit), once for all the renders side
    by side. */
class OutputFolder
{
public:
    explicit OutputFolder (std::optional<juce::File> folderToMake) : folder (std::move (folderToMake)) {}

    void make()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (! folder.has_value() || folder->isDirectory())
            return;

        if (const auto made = folder->createDirectory(); made.failed())
            throw CommandError (("cannot make the output folder " + folder->getFullPathName() + ": " + made.getErrorMessage()).toStdString());
    }

private:
    std::optional<juce::File> folder;
    std::mutex mutex;
};

/** A whole rate as libsndfile gives it, in any size: "1000000 Hz". */
juce::String hertz (double rate)
{
    return juce::String (static_cast<juce::int64> (rate)) + " Hz";
}

/** Refuses an input the echo cannot take, before anything is written for it. */
void checkInput (const SoundFileReader& reader)
{
    if (reader.getNumChannels() > 2)
        throw CommandError ((reader.getName() + " has " + juce::String (reader.getNumChannels()) + " channels; the echo takes mono or stereo").toStdString());

    if (reader.getLengthInFrames() <= 0)
        throw CommandError ((reader.getName() + " holds no audio").toStdString());

    // The engine's delays and filters are set for its range of rates: a file
    // outside it would render with every time stretched or shrunk.
    const auto rate = reader.getSampleRate();

    if (rate < kasmo::EchoEngine::minSampleRate || rate > kasmo::EchoEngine::maxSampleRate)
        throw CommandError ((reader.getName() + " is at " + hertz (rate) + ", outside the echo's " + juce::String (juce::roundToInt (kasmo::EchoEngine::minSampleRate))
                             + " to " + hertz (kasmo::EchoEngine::maxSampleRate) + ": resample it first")
                                .toStdString());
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

        return KasmoEchoProcessor::divisionNames()[division] + " at " + shortNumber (bpm) + " BPM is " + ParameterTexts::timeText (length)
               + "; Time is limited to " + ParameterTexts::timeText (KasmoEchoProcessor::maxSyncedMs);
    }
};

/** Where one input goes and how. */
struct Job
{
    juce::String input;
    juce::String output;
    SoundFormat::Kind format;
};

/** An output as messages name it. */
juce::String nameOf (const juce::String& output)
{
    return output == OutputFile::standardOutput ? juce::String ("standard output") : output;
}

/** The settings given on the command line that cannot act in this render,
    each said in one line: the time or the division that sync leaves aside,
    a tempo when nothing follows it, a quality that no output takes. */
juce::StringArray settingsWithoutEffect (const RenderCommand::Options& options, KasmoEchoProcessor& processor, const std::vector<Job>& jobs)
{
    juce::StringArray notes;
    const auto synced = processor.apvts.getRawParameterValue ("sync")->load() >= 0.5f;
    const auto bpm = options.settings.bpm.value_or (KasmoEchoProcessor::defaultBpm);
    const auto division = KasmoEchoProcessor::divisionNames()[static_cast<int> (processor.apvts.getRawParameterValue ("division")->load())];

    for (const auto& text : options.assignments)
    {
        const auto id = ParameterAssignment (text).getId();

        if (synced && id == "time")
            notes.add ("--set " + text + " has no effect: sync is on, so the delay is " + division + " at " + shortNumber (bpm) + " BPM");

        if (! synced && id == "division")
            notes.add ("--set " + text + " has no effect: sync is off, so the delay is Time's "
                       + processor.apvts.getParameter ("time")->getCurrentValueAsText());
    }

    if (! synced && options.settings.bpm.has_value())
        notes.add ("--bpm " + shortNumber (bpm) + " has no effect: sync is off, so the delay follows no tempo (--set sync=on makes it)");

    const auto lossy = std::any_of (jobs.begin(), jobs.end(), [] (const Job& job) { return SoundFormat::isLossy (job.format); });

    if (options.quality.has_value() && ! lossy)
        notes.add ("--quality " + shortNumber (*options.quality) + " has no effect: only Ogg Vorbis output has a quality, and "
                   + (jobs.size() == 1 ? nameOf (jobs.front().output) + " is " + SoundFormat::describe (jobs.front().format) : juce::String ("no output is Ogg Vorbis")));

    return notes;
}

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

Report renderOne (const Job& job, const RenderCommand::Options& options, const Setup& setup, OutputFolder& folder, bool showProgress)
{
    KasmoEchoProcessor processor;
    setup.applyTo (processor);

    SoundFileReader reader (job.input);
    checkInput (reader);
    const auto rate = reader.getSampleRate();
    const auto inputFrames = reader.getLengthInFrames();

    OfflineRenderer renderer (processor, rate, reader.getNumChannels(), options.settings);
    folder.make();
    OutputFile output (job.output);
    SoundFileWriter writer (output.getFileDescriptor(), output.getName(), job.format, rate, renderer.getNumOutputChannels(), reader.getTags(),
                            options.quality.value_or (SoundFileWriter::defaultQuality));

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

    if (reader.getNumNonFiniteSamples() > 0)
        report.warnings.add (reader.getName() + " holds " + juce::String (reader.getNumNonFiniteSamples())
                             + " samples that are no numbers (NaN or infinite); they were read as silence");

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
            throw CommandError ("standard input (-) has no name for a file in --out-dir: render it on its own, as render - OUT", CommandError::usage);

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
    auto notes = setup.applyTo (settings);
    notes.addArray (settingsWithoutEffect (options, settings, jobs));
    OutputFolder folder (options.outputFolder);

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
        const auto report = renderOne (job, options, setup, folder, ! options.quiet);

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
                    const auto report = renderOne (jobs[i], options, setup, folder, false);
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
