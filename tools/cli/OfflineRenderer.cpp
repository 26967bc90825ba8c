#include "OfflineRenderer.h"

#include "CommandError.h"

#include <array>

OfflineRenderer::OfflineRenderer (KasmoEchoProcessor& processorToUse, double sampleRateToUse, int numInputChannels,
                                  const Settings& settingsToUse)
    : processor (processorToUse),
      sampleRate (sampleRateToUse),
      settings (settingsToUse),
      numInputs (numInputChannels),
      numOutputs (2)
{
    // A mono source plays through the mono-in, stereo-out layout: the dry
    // signal stays centred and the echoes spread.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOutputs));

    if (numInputs < 1 || numInputs > 2 || ! processor.setBusesLayout (layout))
        throw CommandError (("the echo takes one or two channels, not " + juce::String (numInputs)).toStdString());

    if (settings.bpm.has_value())
    {
        playHead = std::make_unique<HostPlayHead> (*settings.bpm, sampleRate);
        processor.setPlayHead (playHead.get());
    }

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, settings.blockSize);
    processor.prepareToPlay (sampleRate, settings.blockSize);
    latency = processor.getLatencySamples();
}

OfflineRenderer::~OfflineRenderer()
{
    processor.setPlayHead (nullptr);
    processor.releaseResources();
}

juce::int64 OfflineRenderer::getMaximumLength (juce::int64 inputFrames) const noexcept
{
    const auto tailSeconds = settings.tail.automatic ? processor.getTailLengthSeconds() : settings.tail.seconds;
    return inputFrames + static_cast<juce::int64> (std::llround (tailSeconds * sampleRate));
}

juce::int64 OfflineRenderer::quietFramesNeeded() const
{
    // An echo still on its way comes back within one delay time: only a quiet
    // stretch longer than that says that the echoes are over.
    const auto delaySeconds = static_cast<double> (processor.currentDelayMs.load()) / 1000.0;
    return static_cast<juce::int64> (std::llround ((quietSeconds + wobbleSeconds + delaySeconds) * sampleRate));
}

juce::int64 OfflineRenderer::render (juce::int64 inputFrames, const Source& source, const Sink& sink, const Progress& progress)
{
    const auto block = settings.blockSize;
    juce::AudioBuffer<float> io (juce::jmax (numInputs, numOutputs), block);
    juce::MidiBuffer midi;

    auto lastFrame = getMaximumLength (inputFrames);
    juce::int64 inputRead = 0, processed = 0, written = 0, quietRun = 0;
    std::array<const float*, 2> outputs {};

    while (written < lastFrame)
    {
        io.clear();

        if (inputRead < inputFrames)
        {
            const auto wanted = static_cast<int> (juce::jmin (static_cast<juce::int64> (block), inputFrames - inputRead));
            const auto got = source (io.getArrayOfWritePointers(), wanted);
            inputRead += got;

            // A source that ends early (a file shorter than its header said)
            // ends the input there.
            if (got < wanted)
            {
                inputFrames = inputRead;
                lastFrame = getMaximumLength (inputFrames);
            }
        }

        processor.processBlock (io, midi);

        if (playHead != nullptr)
            playHead->advance (block);

        // The first latency frames of the processor's output come before the
        // input's first sample: they are dropped.
        const auto skip = static_cast<int> (juce::jlimit (static_cast<juce::int64> (0), static_cast<juce::int64> (block), latency - processed));
        const auto firstFrame = processed + skip - latency;
        auto count = static_cast<int> (juce::jmin (static_cast<juce::int64> (block - skip), lastFrame - firstFrame));
        processed += block;

        if (settings.tail.automatic && count > 0)
        {
            const auto needed = quietFramesNeeded();

            for (int i = 0; i < count; ++i)
            {
                auto level = 0.0f;

                for (int ch = 0; ch < numOutputs; ++ch)
                    level = juce::jmax (level, std::abs (io.getSample (ch, skip + i)));

                quietRun = level < quietLevel ? quietRun + 1 : 0;

                if (firstFrame + i + 1 >= inputFrames && quietRun >= needed)
                {
                    count = i + 1;
                    lastFrame = firstFrame + count;
                    break;
                }
            }
        }

        if (count > 0)
        {
            for (int ch = 0; ch < numOutputs; ++ch)
                outputs[static_cast<size_t> (ch)] = io.getReadPointer (ch, skip);

            sink (outputs.data(), count);
            written += count;
        }

        if (progress != nullptr)
            progress (written);
    }

    return written;
}

juce::AudioBuffer<float> OfflineRenderer::render (const juce::AudioBuffer<float>& input)
{
    const auto inputFrames = input.getNumSamples();
    juce::AudioBuffer<float> output (numOutputs, static_cast<int> (getMaximumLength (inputFrames)));
    int read = 0, written = 0;

    const auto length = render (
        inputFrames,
        [&] (float* const* channels, int numFrames)
        {
            for (int ch = 0; ch < numInputs; ++ch)
                juce::FloatVectorOperations::copy (channels[ch], input.getReadPointer (ch, read), numFrames);

            read += numFrames;
            return numFrames;
        },
        [&] (const float* const* channels, int numFrames)
        {
            for (int ch = 0; ch < numOutputs; ++ch)
                output.copyFrom (ch, written, channels[ch], numFrames);

            written += numFrames;
        });

    output.setSize (numOutputs, static_cast<int> (length), true);
    return output;
}
