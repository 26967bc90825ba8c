/*
 * Carries a render from parsed options to finished files. The run method plans the jobs and checks
 * what they will write, applies the settings once to a processor of its own, then hands each job
 * to renderOne, on the calling thread for a single job or across worker threads for several. A
 * render builds its own processor, reader, renderer and writer, so workers share only the options,
 * the setup and the output folder, whose creation is locked. What a render has to say comes back
 * as a Report and is printed by the caller. The state and the preset are saved last, once the
 * renders have succeeded.
 */
#include "RenderCommand.h"

#include "CommandError.h"
#include "EchoEngine.h"
#include "OutputFile.h"
#include "PendingFile.h"
#include "PresetLibrary.h"
#include "ProgressBar.h"
#include "RenderArguments.h"
#include "RenderJob.h"
#include "RenderSetup.h"
#include "SoundFileReader.h"
#include "TemporaryFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace kasmo::cli
{
namespace
{
// Divides frames by the rate and keeps two decimals: 66150 frames at 44100 Hz give "1.50 s".
juce::String seconds (juce::int64 frames, double sampleRate)
{
    return juce::String (static_cast<double> (frames) / sampleRate, 2) + " s";
}

juce::String decibels (float level)
{
    return juce::String (juce::Decibels::gainToDecibels (level, -200.0f), 1) + " dBFS";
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
        // The test and the creation sit under one lock, so that two workers arriving together
        // cannot both find the folder missing and both try to make it.
        const std::lock_guard<std::mutex> lock (mutex);

        // Without a folder there is nothing to make, so a render to a single output can call this
        // too. Later calls in a batch end here as well, once the first has made the folder.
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

/** What one render says, gathered so that renders side by side do not mix their lines. */
struct Report
{
    juce::String done;
    juce::StringArray warnings;
};

// Renders one job from start to end and throws on failure; the caller decides whether that ends
// the command or only this file. It may run on several threads at once, so anything added here
// must be local or locked. The settings are applied anew to the local processor, and the notes
// that applyTo returns are dropped because run has already shown them.
Report renderOne (const RenderJob& job, const RenderCommand::Options& options, const RenderSetup& setup, OutputFolder& folder, bool showProgress)
{
    KasmoEchoProcessor processor;
    setup.applyTo (processor);

    SoundFileReader reader (job.input);
    // Must stay ahead of folder.make() and the OutputFile, so that a refused input leaves no
    // folder and no output behind.
    checkInput (reader);
    const auto rate = reader.getSampleRate();
    const auto inputFrames = reader.getLengthInFrames();

    OfflineRenderer renderer (processor, rate, reader.getNumChannels(), options.settings);
    folder.make();
    OutputFile output (job.output);
    // The writer works on the descriptor that output owns, so output has to be declared first and
    // thereby outlive it.
    SoundFileWriter writer (output.getFileDescriptor(), output.getName(), job.format, rate, renderer.getNumOutputChannels(), reader.getTags(),
                            options.quality.value_or (SoundFileWriter::defaultQuality));

    OfflineRenderer::Result result;

    {
        // The bar is scaled to the longest the render can get, since the tail's real length is
        // known only when the renderer returns. Its scope ends before the summary is put together.
        ProgressBar bar ("render", renderer.getMaximumLength (inputFrames), rate);
        const auto read = [&reader] (float* const* channels, int n) { return reader.read (channels, n); };
        const auto write = [&writer] (const float* const* channels, int n) { writer.write (channels, n); };
        const auto progress = [&bar, showProgress] (juce::int64 done) {
            if (showProgress)
                bar.update (done);
        };
        result = renderer.render (inputFrames, read, write, progress);
    }

    // The writer finishes before the commit, because it writes through the output's descriptor and
    // the file must be whole by then. An exception anywhere above skips the commit.
    writer.finish();
    output.commit();

    Report report;
    // The tail is what the result has beyond the input: 7.5 s rendered from 5 s of input reads
    // "tail 2.50 s".
    report.done = output.getName() + ": " + SoundFormat::describe (job.format) + ", " + juce::String (renderer.getNumOutputChannels()) + " channels, "
                  + juce::String (juce::roundToInt (rate)) + " Hz, " + seconds (result.frames, rate) + " (input " + seconds (result.inputFrames, rate)
                  + ", tail " + seconds (result.frames - result.inputFrames, rate) + ")";

    // Either sign is enough: fewer frames than the header promised, or a problem met while
    // reading. The output has been committed by now, so a truncated input gives a warning and not
    // a failure.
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

} // namespace

// The state is gathered in memory before the output is opened, and committed only after all its
// bytes are written; a failed write throws before the commit.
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
    const auto jobs = RenderJob::plan (options);
    RenderJob::checkWrites (jobs, options);

    // One setup serves all renders. The processor called settings renders nothing: it takes the
    // same settings as the others to yield the notes, and stays at hand for saving the state and
    // the preset at the end.
    const RenderSetup setup (options);
    KasmoEchoProcessor settings;
    auto notes = setup.applyTo (settings);
    notes.addArray (setup.settingsWithoutEffect (settings, jobs));
    OutputFolder folder (options.outputFolder);

    // Warnings change what is written, so --quiet keeps them; it silences the
    // summaries and the progress bar.
    const auto warn = [&err] (const juce::String& prefix, const juce::StringArray& lines) {
        for (const auto& line : lines)
            err << "kasmo-echo render: " << prefix << line << "\n";
    };

    warn ({}, notes);

    // A single job shows its progress and lets its exception leave run unchanged. In a batch the
    // progress bar is off and exceptions are counted instead.
    if (jobs.size() == 1)
    {
        const auto& job = jobs.front();
        const auto report = renderOne (job, options, setup, folder, ! options.quiet);

        // When the sound itself goes to standard output, a summary there would end up among the
        // audio bytes, so it goes to err.
        if (! options.quiet)
            (job.output == OutputFile::standardOutput ? err : out) << report.done << "\n";

        warn ({}, report.warnings);
    }
    else
    {
        std::mutex lines;
        // The workers draw their jobs from this counter. The atomic increment gives an index to
        // one worker only: with three jobs and two workers, 0, 1 and 2 are handed out once, and 3
        // and 4 end the two loops.
        std::atomic<size_t> next { 0 };
        std::atomic<int> failed { 0 };

        const auto work = [&] {
            for (auto i = next++; i < jobs.size(); i = next++)
            {
                try
                {
                    // The render runs outside the lock, which is taken only to print; holding it
                    // earlier would make the workers take turns.
                    const auto report = renderOne (jobs[i], options, setup, folder, false);
                    const std::lock_guard<std::mutex> lock (lines);

                    if (! options.quiet)
                        out << report.done << "\n";

                    warn (jobs[i].input + ": ", report.warnings);
                }
                catch (const std::exception& e)
                {
                    // The exception has to stop here: one that left a thread's function would end
                    // the whole program. The worker then goes on with the next job.
                    ++failed;
                    const std::lock_guard<std::mutex> lock (lines);
                    err << "kasmo-echo render: " << e.what() << "\n";
                }
            }
        };

        const auto cores = static_cast<size_t> (juce::jmax (1u, std::thread::hardware_concurrency()));
        std::vector<std::thread> workers;

        // Counting starts at 1 because this thread works too: 8 cores and 3 files start 2 more
        // threads, 4 cores and 10 files start 3.
        for (size_t t = 1; t < juce::jmin (cores, jobs.size()); ++t)
            workers.emplace_back (work);

        work();

        // Joining comes before failed is read, and before the locals that the workers hold by
        // reference go out of scope.
        for (auto& worker : workers)
            worker.join();

        const auto total = static_cast<int> (jobs.size());

        // The throw also skips saving the state and the preset below. The folder can be
        // dereferenced because RenderJob::plan returns exactly one job when there is none.
        if (failed > 0)
            throw CommandError ((juce::String (total - failed) + " of " + juce::String (total) + " files rendered into "
                                 + options.outputFolder->getFullPathName() + "; " + juce::String (failed.load()) + " failed")
                                    .toStdString());

        if (! options.quiet)
            out << "All " << total << " files rendered into " << options.outputFolder->getFullPathName() << "\n";
    }

    if (options.saveState.has_value())
        saveState (settings, *options.saveState);

    if (options.savePreset.has_value())
    {
        kasmo::PresetLibrary library (settings);

        if (const auto saved = library.saveAs (*options.savePreset); saved.failed())
            throw CommandError (("the preset \"" + *options.savePreset + "\" was not saved: " + saved.getErrorMessage()).toStdString());

        // Standard output may carry the sound.
        const auto toStandardOutput = std::any_of (jobs.begin(), jobs.end(), [] (const RenderJob& j) { return j.output == OutputFile::standardOutput; });

        if (! options.quiet)
            (toStandardOutput ? err : out) << "Saved as your preset \"" << options.savePreset->toStdString() << "\" in "
                                           << library.getUserPresets().getFolder().getFullPathName().toStdString() << "\n";
    }
}

std::unique_ptr<ParsedCommand> RenderCommand::addTo (CLI::App& program)
{
    auto command = std::make_unique<ParsedCommand> (program, "render", "Render sound files through the echo");
    // The action shares ownership of the arguments, which therefore outlive this function. They
    // are read only when the action runs, after the command line has been parsed.
    auto arguments = std::make_shared<RenderArguments> (*command);
    command->setAction ([arguments] (std::ostream& out, std::ostream& err) { run (arguments->read(), out, err); });
    return command;
}

} // namespace kasmo::cli
