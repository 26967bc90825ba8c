#include "SoundFileWriter.h"

#include "CommandError.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace
{
int sndfileFormat (SoundFileWriter::Format format)
{
    switch (format)
    {
        case SoundFileWriter::Format::wav32f:
            return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        case SoundFileWriter::Format::flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
        case SoundFileWriter::Format::wav24:
            break;
    }

    return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
}
} // namespace

bool SoundFileWriter::formatFromName (const juce::String& name, Format& format)
{
    if (name == "wav24")
        format = Format::wav24;
    else if (name == "wav32f")
        format = Format::wav32f;
    else if (name == "flac")
        format = Format::flac;
    else
        return false;

    return true;
}

SoundFileWriter::SoundFileWriter (int fileDescriptor, const juce::String& pathToName, Format format, double sampleRate, int numChannelsToWrite)
    : path (pathToName),
      numChannels (numChannelsToWrite),
      clips (format != Format::wav32f),
      io (fileDescriptor)
{
    SF_INFO info {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = numChannels;
    info.format = sndfileFormat (format);

    handle = sf_open_virtual (BufferedFileIo::callbacks(), SFM_WRITE, &info, &io);

    if (handle == nullptr)
        throw CommandError ((path + " cannot be written: " + sf_strerror (nullptr)).toStdString());

    // Integer formats clip rather than wrap round at full scale.
    if (clips)
        sf_command (handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    interleaved.resize (static_cast<size_t> (chunkFrames * numChannels));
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

    if (clips)
        for (int i = 0; i < buffered * numChannels; ++i)
            if (std::abs (interleaved[static_cast<size_t> (i)]) > 1.0f)
                ++clipped;

    if (sf_writef_float (handle, interleaved.data(), buffered) != buffered)
        throw CommandError ((path + " cannot be written: " + sf_strerror (handle)).toStdString());

    buffered = 0;
}

void SoundFileWriter::finish()
{
    flush();

    const auto error = sf_close (std::exchange (handle, nullptr));

    if (error != SF_ERR_NO_ERROR)
        throw CommandError ((path + " cannot be written: " + sf_error_number (error)).toStdString());

    if (! io.flush())
        throw CommandError ((path + " cannot be written: " + juce::String (std::strerror (errno))).toStdString());
}
