#include "RenderCommand.h"

#include "CommandError.h"
#include "ParameterAssignment.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "SoundFileReader.h"

namespace
{
/** The largest saved state read; the processor refuses larger blocks anyway. */
constexpr juce::int64 maxStateFileBytes = 4 * 1024 * 1024;

juce::String seconds (juce::int64 frames, double sampleRate)
{
    return juce::String (static_cast<double> (frames) / sampleRate, 2) + " s";
}

const char* formatName (SoundFileWriter::Format format)
{
    switch (format)
    {
        case SoundFileWriter::Format::wav32f:
            return "32-bit float WAV";
        case SoundFileWriter::Format::flac:
            return "24-bit FLAC";
        case SoundFileWriter::Format::wav24:
            break;
    }

    return "24-bit WAV";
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

    PendingFile pending (file);
    pending.write (block.getData(), block.getSize());
    pending.commit();
}

void RenderCommand::run (const Options& options, std::ostream& out, std::ostream& err)
{
    for (const auto& written : { std::optional<juce::File> (options.output), options.saveState })
    {
        if (! written.has_value())
            continue;

        if (PendingFile::sameFile (options.input, *written))
            throw CommandError ((written->getFullPathName() + " is the input file itself; the input is never overwritten").toStdString());

        // Checked now rather than after a long render.
        if (! written->getParentDirectory().isDirectory())
            throw CommandError (("cannot write " + written->getFullPathName() + ": its folder does not exist").toStdString());
    }

    KasmoEchoProcessor processor;

    if (options.state.has_value())
        loadState (processor, *options.state);

    for (const auto& text : options.assignments)
    {
        const auto note = ParameterAssignment (text).applyTo (processor);

        if (note.isNotEmpty())
            err << "kasmo-echo render: " << note << "\n";
    }

    SoundFileReader reader (options.input);
    const auto rate = reader.getSampleRate();
    const auto inputFrames = reader.getLengthInFrames();

    if (reader.getNumChannels() > 2)
        throw CommandError ((options.input.getFullPathName() + " has " + juce::String (reader.getNumChannels()) + " channels; the echo takes mono or stereo")
                                .toStdString());

    if (inputFrames <= 0)
        throw CommandError ((options.input.getFullPathName() + " holds no audio").toStdString());

    const auto format = options.format.value_or (options.output.hasFileExtension ("flac") ? SoundFileWriter::Format::flac
                                                                                          : SoundFileWriter::Format::wav24);

    OfflineRenderer renderer (processor, rate, reader.getNumChannels(), options.settings);
    PendingFile pending (options.output);
    SoundFileWriter writer (pending.getFileDescriptor(), options.output.getFullPathName(), format, rate, renderer.getNumOutputChannels());

    juce::int64 written = 0;

    {
        ProgressBar bar ("render", renderer.getMaximumLength (inputFrames), rate);

        const auto read = [&reader] (float* const* channels, int n) { return reader.read (channels, n); };
        const auto write = [&writer] (const float* const* channels, int n) { writer.write (channels, n); };
        const auto progress = [&bar] (juce::int64 done) { bar.update (done); };
        written = renderer.render (inputFrames, read, write, progress);
    }

    writer.finish();
    pending.commit();

    if (options.saveState.has_value())
        saveState (processor, *options.saveState);

    out << options.output.getFullPathName() << ": " << formatName (format) << ", " << renderer.getNumOutputChannels()
        << " channels, " << juce::roundToInt (rate) << " Hz, " << seconds (written, rate) << " (input " << seconds (inputFrames, rate)
        << ", tail " << seconds (written - inputFrames, rate) << ")\n";

    if (writer.getNumClippedSamples() > 0)
        err << "kasmo-echo render: " << writer.getNumClippedSamples()
            << " samples beyond full scale were clipped; --format wav32f keeps them\n";
}
