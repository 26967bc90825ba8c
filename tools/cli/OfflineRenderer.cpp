/*
 * Pulls input from a source, runs it through the processor block by block and pushes the output,
 * with the latency removed, to a sink. The constructor leaves the processor prepared and the
 * destructor releases it, so the processor is tied to this object in between. The main render loop
 * counts frames on two clocks, those processed and those written, which lie the latency apart; the
 * end of the tail, the checks for silence and the fade are all placed on the output's clock. The
 * second render wraps the first around buffers in memory.
 */
#include "OfflineRenderer.h"

#include "CommandError.h"

#include <array>

namespace kasmo::cli
{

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

    // The layout and the play head are in place before prepareToPlay, and the latency is read
    // after it, because a processor may settle its latency while it prepares.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, settings.blockSize);
    processor.prepareToPlay (sampleRate, settings.blockSize);
    latency = processor.getLatencySamples();
}

OfflineRenderer::~OfflineRenderer()
{
    // The processor holds a plain pointer to the play head, so it is cleared before the member
    // that owns the play head is destroyed.
    processor.setPlayHead (nullptr);
    processor.releaseResources();
}

juce::int64 OfflineRenderer::getMaximumLength (juce::int64 inputFrames) const noexcept
{
    const auto tailSeconds = settings.tail.automatic ? processor.getTailLengthSeconds() : settings.tail.seconds;
    // A tail of 2 seconds at 48000 Hz adds 96000 frames.
    return inputFrames + static_cast<juce::int64> (std::llround (tailSeconds * sampleRate));
}

OfflineRenderer::Result OfflineRenderer::render (juce::int64 inputFrames, const Source& source, const Sink& sink, const Progress& progress)
{
    const auto block = settings.blockSize;
    const auto automatic = settings.tail.automatic;
    const auto quietFrames = static_cast<juce::int64> (std::llround (quietSeconds * sampleRate));
    // At least one frame: with a step of zero nextCheck would stand still, and the loop could go
    // on processing empty blocks without end.
    const auto checkFrames = juce::jmax (static_cast<juce::int64> (1), static_cast<juce::int64> (std::llround (checkSeconds * sampleRate)));
    const auto longestFade = static_cast<juce::int64> (std::llround (fadeSeconds * sampleRate));

    // The processor works in place, so the buffer has room for inputs and outputs alike. With a
    // mono source the second channel goes in silent.
    juce::AudioBuffer<float> io (juce::jmax (numInputs, numOutputs), block);
    juce::MidiBuffer midi;
    std::array<const float*, 2> outputs {};

    Result result;
    auto limit = getMaximumLength (inputFrames);
    auto lastFrame = limit;
    // The output frame at which the automatic tail next looks into the loop:
    // the input's end, then every checkFrames.
    auto nextCheck = inputFrames;
    juce::int64 inputRead = 0, processed = 0, written = 0, quietRun = 0;
    auto fadePeak = 0.0f;

    // With 1000 input frames, a latency of 64 and blocks of 512, the automatic tail makes blocks
    // of 512, 512 and 40: the third ends at output frame 1000, exactly on the first check.
    while (written < lastFrame)
    {
        // A host block, cut short where the automatic tail looks, so that it
        // looks at the same frames whatever the block size.
        auto n = automatic ? static_cast<int> (juce::jmin (static_cast<juce::int64> (block), nextCheck + latency - processed)) : block;
        // The buffer still holds the last block's output. Clearing it supplies the silence after
        // the input, and behind a short read.
        io.clear();

        if (inputRead < inputFrames)
        {
            const auto wanted = static_cast<int> (juce::jmin (static_cast<juce::int64> (n), inputFrames - inputRead));
            const auto got = source (io.getArrayOfWritePointers(), wanted);
            inputRead += got;

            // A source that ends early (a file shorter than its header said)
            // ends the input there.
            if (got < wanted)
            {
                // The limit, the next check and the block's length all follow from the input's
                // length, so each is worked out again. Until the input ends, processed equals the
                // frames read before this block, so the new check cannot lie behind it.
                inputFrames = inputRead;
                limit = lastFrame = getMaximumLength (inputFrames);
                nextCheck = inputFrames;

                if (automatic)
                    n = static_cast<int> (juce::jmin (static_cast<juce::int64> (n), nextCheck + latency - processed));
            }
        }

        juce::AudioBuffer<float> chunk (io.getArrayOfWritePointers(), io.getNumChannels(), n);
        processor.processBlock (chunk, midi);

        if (playHead != nullptr)
            playHead->advance (n);

        // The first latency frames of the processor's output come before the
        // input's first sample: they are dropped.
        const auto skip = static_cast<int> (juce::jlimit (static_cast<juce::int64> (0), static_cast<juce::int64> (n), latency - processed));
        // With a latency of 1000 and blocks of 512, the first block is skipped whole; the second
        // skips 488 frames and gives 24, starting at output frame 0.
        const auto firstFrame = processed + skip - latency;
        const auto count = static_cast<int> (juce::jmax (static_cast<juce::int64> (0), juce::jmin (static_cast<juce::int64> (n - skip), lastFrame - firstFrame)));
        processed += n;

        // A tail that reaches its limit fades out over its last frames.
        const auto fadeFrames = juce::jmin (longestFade, limit - inputFrames);
        // Without a tail fadeFrames is 0 and fadeStart equals limit, so no frame gets as far as
        // the division by fadeFrames.
        const auto fadeStart = limit - fadeFrames;

        // Only the automatic tail and the fade look at the samples.
        const auto firstLooked = automatic ? 0 : static_cast<int> (juce::jlimit<juce::int64> (0, count, fadeStart - firstFrame));

        for (int i = firstLooked; i < count; ++i)
        {
            const auto frame = firstFrame + i;
            auto level = 0.0f;

            for (int ch = 0; ch < numOutputs; ++ch)
                level = juce::jmax (level, std::abs (chunk.getSample (ch, skip + i)));

            // The level is taken before the gain, so the fade cannot make a loud tail pass for
            // quiet. The run carries over from the input, so an input ending in silence can meet
            // the condition at the first check.
            quietRun = level < quietLevel ? quietRun + 1 : 0;

            if (frame >= fadeStart)
            {
                fadePeak = juce::jmax (fadePeak, level);
                // Over 2400 fade frames the gain goes from 2399/2400 down to exactly 0 on the last
                // one.
                const auto gain = static_cast<float> (static_cast<double> (limit - 1 - frame) / static_cast<double> (fadeFrames));

                for (int ch = 0; ch < numOutputs; ++ch)
                    chunk.setSample (ch, skip + i, chunk.getSample (ch, skip + i) * gain);
            }
        }

        if (count > 0)
        {
            for (int ch = 0; ch < numOutputs; ++ch)
                outputs[static_cast<size_t> (ch)] = chunk.getReadPointer (ch, skip);

            sink (outputs.data(), count);
            written += count;
        }

        if (automatic && processed - latency == nextCheck)
        {
            // Quiet output is not enough by itself: between two widely spaced echoes it can last
            // longer than quietSeconds while the next is still in the loop. Setting lastFrame to
            // written ends the loop.
            if (quietRun >= quietFrames && processor.echoesStillToCome() < quietLevel)
                lastFrame = written;

            nextCheck += checkFrames;
        }

        if (progress != nullptr)
            progress (written);
    }

    result.frames = written;
    result.inputFrames = inputFrames;

    // Ended at the limit with echoes still sounding: they were cut, and faded.
    if (written == limit && limit > inputFrames)
    {
        // The larger of what sounded during the fade and what would still have followed it, so an
        // end that falls in a gap between echoes is reported as cut too.
        result.level = juce::jmax (fadePeak, processor.echoesStillToCome());
        result.cut = result.level >= quietLevel;
    }

    return result;
}

juce::AudioBuffer<float> OfflineRenderer::render (const juce::AudioBuffer<float>& input)
{
    const auto inputFrames = input.getNumSamples();
    juce::AudioBuffer<float> output (numOutputs, static_cast<int> (getMaximumLength (inputFrames)));
    int read = 0, written = 0;

    const auto length = render (
        inputFrames,
        [&] (float* const* channels, int numFrames) {
            // No request goes past inputFrames, so each can be met in full and read stays inside
            // the input.
            for (int ch = 0; ch < numInputs; ++ch)
                juce::FloatVectorOperations::copy (channels[ch], input.getReadPointer (ch, read), numFrames);

            read += numFrames;
            return numFrames;
        },
        [&] (const float* const* channels, int numFrames) {
            for (int ch = 0; ch < numOutputs; ++ch)
                output.copyFrom (ch, written, channels[ch], numFrames);

            written += numFrames;
        });

    // The buffer was sized for the longest possible result; true keeps the samples while it
    // shrinks to the frames written.
    output.setSize (numOutputs, static_cast<int> (length.frames), true);
    return output;
}

} // namespace kasmo::cli
