#include "SoundFileWriter.h"

#include "CommandError.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace kasmo::cli
{
namespace
{
/** The dither's sequence starts here in every file. */
constexpr juce::uint32 ditherSeed = 0x9e3779b9u;
constexpr float fullScale16 = 32768.0f;

/** The next of a fixed sequence of numbers, uniform in [-0.5, 0.5). */
float nextUniform (juce::uint32& state) noexcept
{
    // xorshift32: quick, and the same on every machine.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
}
} // namespace

SoundFileWriter::SoundFileWriter (int fileDescriptor, const juce::String& pathToName, SoundFormat::Kind format, double sampleRate,
                                  int numChannelsToWrite, const SoundFormat::Tags& tags, double quality)
    : path (pathToName),
      numChannels (numChannelsToWrite),
      clips (SoundFormat::clips (format)),
      dithers (SoundFormat::isSixteenBit (format)),
      io (fileDescriptor),
      ditherState (ditherSeed)
{
    SF_INFO info {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = numChannels;
    info.format = SoundFormat::sndfileFormat (format);

    handle = sf_open_virtual (BufferedFileIo::callbacks(), SFM_WRITE, &info, &io);

    if (handle == nullptr)
        throw CommandError ((path + " cannot be written: " + sf_strerror (nullptr)).toStdString());

    // Integer formats clip rather than wrap round at full scale.
    if (clips)
        sf_command (handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    if (SoundFormat::isLossy (format))
    {
        auto level = juce::jlimit (0.0, 1.0, quality / 10.0);
        sf_command (handle, SFC_SET_VBR_ENCODING_QUALITY, &level, sizeof (level));
    }

    // Before any audio: some formats write their tags at the start. A tag the
    // format cannot hold is left out.
    for (const auto& tag : tags)
        sf_set_string (handle, tag.id, tag.text.toRawUTF8());

    interleaved.resize (static_cast<size_t> (chunkFrames * numChannels));

    if (dithers)
        quantised.resize (interleaved.size());
}

SoundFileWriter::~SoundFileWriter()
{
    if (handle != nullptr)
        sf_close (handle);
}

void SoundFileWriter::write (const float* const* channels, int numFrames)
{
    int done = 0;

    while (done < numFrames)
    {
        const auto n = juce::jmin (numFrames - done, chunkFrames - buffered);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* source = channels[ch] + done;
            auto* destination = interleaved.data() + buffered * numChannels + ch;

            for (int i = 0; i < n; ++i)
                destination[i * numChannels] = source[i];
        }

        buffered += n;
        done += n;

        if (buffered == chunkFrames)
            flush();
    }
}

void SoundFileWriter::flush()
{
    if (buffered == 0)
        return;

    const auto count = static_cast<size_t> (buffered * numChannels);

    if (clips)
        for (size_t i = 0; i < count; ++i)
            if (std::abs (interleaved[i]) > 1.0f)
                ++clipped;

    sf_count_t written = 0;

    if (dithers)
    {
        // Triangular dither of one step either way, then the nearest step.
        for (size_t i = 0; i < count; ++i)
        {
            const auto dither = nextUniform (ditherState) + nextUniform (ditherState);
            const auto step = std::floor (interleaved[i] * fullScale16 + dither + 0.5f);
            quantised[i] = static_cast<short> (juce::jlimit (-fullScale16, fullScale16 - 1.0f, step));
        }

        written = sf_writef_short (handle, quantised.data(), buffered);
    }
    else
    {
        written = sf_writef_float (handle, interleaved.data(), buffered);
    }

    if (written != buffered)
        fail();

    buffered = 0;
}

void SoundFileWriter::fail()
{
    // The system's own words when the file itself failed ("No space left on
    // device"); libsndfile's otherwise.
    const auto reason = io.getError() != 0 ? juce::String (std::strerror (io.getError()))
                                           : juce::String (handle != nullptr ? sf_strerror (handle) : sf_strerror (nullptr));
    throw CommandError ((path + " cannot be written: " + reason).toStdString());
}

void SoundFileWriter::finish()
{
    flush();

    const auto error = sf_close (std::exchange (handle, nullptr));

    if (! io.flush() || error != SF_ERR_NO_ERROR)
    {
        if (io.getError() == 0)
            throw CommandError ((path + " cannot be written: " + sf_error_number (error)).toStdString());

        fail();
    }
}

} // namespace kasmo::cli
