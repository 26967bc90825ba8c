#include "SoundFileReader.h"

#include "CommandError.h"

#include <fcntl.h>
#include <unistd.h>

SoundFileReader::SoundFileReader (const juce::File& fileToRead)
    : file (fileToRead)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        throw CommandError ((path + " is a folder, not a sound file").toStdString());

    if (! file.existsAsFile())
        throw CommandError ((path + " does not exist").toStdString());

    // Through a large buffer of its own; a file that libsndfile recognises
    // only by its name's extension is opened by name instead.
    descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (descriptor >= 0)
    {
        io = std::make_unique<BufferedFileIo> (descriptor);
        handle = sf_open_virtual (BufferedFileIo::callbacks(), SFM_READ, &info, io.get());
    }

    if (handle == nullptr)
    {
        closeDescriptor();
        info = {};
        handle = sf_open (path.toRawUTF8(), SFM_READ, &info);
    }

    if (handle == nullptr)
        throw CommandError ((path + " cannot be read as audio: " + juce::String (sf_strerror (nullptr))).toStdString());

    if (info.channels < 1 || info.samplerate < 1)
    {
        sf_close (handle);
        closeDescriptor();
        throw CommandError ((path + " has no usable audio").toStdString());
    }

    interleaved.resize (static_cast<size_t> (chunkFrames * info.channels));
}

SoundFileReader::~SoundFileReader()
{
    sf_close (handle);
    closeDescriptor();
}

void SoundFileReader::closeDescriptor()
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;
    io.reset();
}

juce::String SoundFileReader::describeFormat() const
{
    auto describe = [] (int format, int command)
    {
        SF_FORMAT_INFO formatInfo {};
        formatInfo.format = format;
        return sf_command (nullptr, command, &formatInfo, sizeof (formatInfo)) == 0 ? juce::String (formatInfo.name) : juce::String ("unknown");
    };

    return describe (info.format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO) + ", " + describe (info.format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_INFO);
}

int SoundFileReader::read (float* const* channels, int numFrames)
{
    int done = 0;

    while (done < numFrames)
    {
        if (chunkStart == chunkEnd)
        {
            const auto got = sf_readf_float (handle, interleaved.data(), chunkFrames);

            if (got <= 0)
            {
                if (sf_error (handle) != SF_ERR_NO_ERROR)
                    throw CommandError ((file.getFullPathName() + " cannot be read to the end: " + sf_strerror (handle)).toStdString());

                break;
            }

            chunkStart = 0;
            chunkEnd = static_cast<int> (got);
        }

        const auto n = juce::jmin (numFrames - done, chunkEnd - chunkStart);
        const auto numChannels = info.channels;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* source = interleaved.data() + chunkStart * numChannels + ch;
            auto* destination = channels[ch] + done;

            for (int i = 0; i < n; ++i)
                destination[i] = source[i * numChannels];
        }

        chunkStart += n;
        done += n;
    }

    return done;
}
