#include "RenderCommand.h"

#include "CommandError.h"
#include "OutputFile.h"
#include "ParameterAssignment.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "SoundFileReader.h"
#include "TemporaryFile.h"

#include <atomic>
#include <cerrno>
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

    /** Applies the settings; returns the assignments' notes. */
    juce::StringArray applyTo (KasmoEchoProcessor& processor) const
    {
        juce::StringArray notes;

        if (options.preset != nullptr)
            kasmo::FactoryPresets::applyTo (*options.preset, processor);

        if (options.state.has_value())
            RenderCommand::loadState (processor, *options.state);

        for (const auto& text : options.assignments)
            notes.addIfNotAlreadyThere (ParameterAssignment (text).applyTo (processor));

        notes.removeEmptyStrings();
        return notes;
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

SoundFormat::Kind formatFor (const RenderCommand::Options& options, const juce::String& output)
{
    if (options.format.has_value())
        return *options.format;

    if (output == OutputFile::standardOutput)
        return SoundFormat::Kind::wav24;

    if (juce::File (output).isDirectory())
        throw CommandError ((output + " is a folder").toStdString());

    if (const auto byName = SoundFormat::fromExtension (output))
        return *byName;

    // A device or a pipe, written straight through as standard output is,
    // takes WAV as standard output does.
    struct stat status
    {
    };

    if (::stat (output.toRawUTF8(), &status) == 0 && ! S_ISREG (status.st_mode))
        return SoundFormat::Kind::wav24;

    throw CommandError (("cannot tell the format of " + output + " from its name: end it in .wav, .aif, .aiff, .flac, .ogg or .oga, or give --format ("
                         + SoundFormat::names().joinIntoString (", ") + ")")
                            .toStdString(),
                        CommandError::usage);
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

void checkNotAnInput (const juce::String& written, const std::vector<juce::String>& inputs)
{
    if (written == OutputFile::standardOutput)
        return;

    for (const auto& input : inputs)
        if (input != SoundFileReader::standardInput && PendingFile::sameFile (juce::File (input), juce::File (written)))
            throw CommandError ((written + " is the input file itself; the input is never overwritten").toStdString());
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

    if (! folder.isDirectory())
        throw CommandError (("the output folder " + folder.getFullPathName() + " does not exist").toStdString());

    for (const auto& input : options.inputs)
    {
        if (input == SoundFileReader::standardInput)
            throw CommandError ("standard input (-) cannot be one of several inputs", CommandError::usage);

        const auto output = folder.getChildFile (juce::File (input).getFileName()).getFullPathName();

        for (const auto& earlier : jobs)
            if (earlier.output == output)
                throw CommandError ((earlier.input + " and " + input + " would both be written to " + output).toStdString(), CommandError::usage);

        jobs.push_back ({ input, output, formatFor (options, output) });
    }

    return jobs;
}
} // namespace

void RenderCommand::loadState (KasmoEchoProcessor& processor, const juce::File& file)
{
    const auto path = file.getFullPathName();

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
    const auto jobs = jobsFor (options);

    for (const auto& job : jobs)
        checkNotAnInput (job.output, options.inputs);

    if (options.saveState.has_value())
        checkNotAnInput (options.saveState->getFullPathName(), options.inputs);

    // Every mistake in the settings shows before anything is read or written.
    const Setup setup { options };
    KasmoEchoProcessor settings;
    const auto notes = setup.applyTo (settings);

    const auto say = [&err, &options] (const juce::String& prefix, const juce::StringArray& lines) {
        if (! options.quiet)
            for (const auto& line : lines)
                err << "kasmo-echo render: " << prefix << line << "\n";
    };

    say ({}, notes);

    if (jobs.size() == 1)
    {
        const auto& job = jobs.front();
        const auto report = renderOne (job, options, setup, ! options.quiet);
        (job.output == OutputFile::standardOutput ? err : out) << report.done << "\n";
        say ({}, report.warnings);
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
                    out << report.done << "\n";
                    say (jobs[i].input + ": ", report.warnings);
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

        out << "All " << total << " files rendered into " << options.outputFolder->getFullPathName() << "\n";
    }

    if (options.saveState.has_value())
        saveState (settings, *options.saveState);
}
