#include "SoundFileReader.h"

#include "CommandError.h"
#include "FileComment.h"
#include "TemporaryFile.h"
#include "zavrin/TextFromBytes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kasmo::cli
{
namespace
{
/** What libsndfile's log says of a header that promised more than the file
    holds: the frame count of an AIFF's COMM chunk, or the data chunk's length
    in bytes as its header said and as the file has it ("data : 2880000
    (should be 575958)" for WAV, "SSND : ..." for AIFF). */
juce::int64 promisedByLog (const juce::String& log, juce::int64 frames)
{
    const auto lines = juce::StringArray::fromLines (log);

    for (const auto& line : lines)
        if (line.contains ("Frame count read from 'COMM' chunk ("))
            return line.fromFirstOccurrenceOf ("chunk (", false, false).getLargeIntValue();

    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();

        if ((trimmed.startsWith ("data :") || trimmed.startsWith ("SSND :")) && trimmed.contains ("(should be "))
        {
            const auto said = static_cast<double> (trimmed.fromFirstOccurrenceOf (":", false, false).getLargeIntValue());
            const auto held = static_cast<double> (trimmed.fromFirstOccurrenceOf ("(should be ", false, false).getLargeIntValue());

            if (held > 0.0 && said > held)
                return static_cast<juce::int64> (std::llround (static_cast<double> (frames) * said / held));
        }
    }

    return frames;
}
} // namespace

SoundFileReader::SoundFileReader (const juce::String& pathToRead)
    : path (pathToRead),
      name (pathToRead == standardInput ? juce::String ("standard input") : pathToRead)
{
    if (path == standardInput)
        spoolStandardInput();
    else
        open();

    if (info.channels < 1 || info.samplerate < 1)
    {
        sf_close (handle);
        closeDescriptor();
        throw CommandError ((name + " has no usable audio").toStdString());
    }

    interleaved.resize (static_cast<size_t> (chunkFrames * info.channels));
    findPromisedLength();
}

SoundFileReader::~SoundFileReader()
{
    sf_close (handle);
    closeDescriptor();
}

void SoundFileReader::open()
{
    const juce::File file (path);

    if (file.isDirectory())
        throw CommandError ((path + " is a folder, not a sound file").toStdString());

    if (! file.existsAsFile())
        throw CommandError ((path + " does not exist").toStdString());

    // Through a large buffer of its own; a file that libsndfile recognises
    // only by its name's extension is opened by name instead.
    descriptor = OwnedDescriptor (::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC));

    if (descriptor.isOpen())
    {
        io = std::make_unique<BufferedFileIo> (descriptor.get());
        handle = sf_open_virtual (BufferedFileIo::callbacks(), SFM_READ, &info, io.get());
    }

    if (handle == nullptr)
    {
        closeDescriptor();
        info = {};
        handle = sf_open (path.toRawUTF8(), SFM_READ, &info);
    }

    if (handle == nullptr)
        throw CommandError ((path + " cannot be read as audio: " + zavrin::textFromBytes (sf_strerror (nullptr))).toStdString());
}

void SoundFileReader::spoolStandardInput()
{
    descriptor = OwnedDescriptor (TemporaryFile::openUnnamed());

    if (! descriptor.isOpen())
        throw CommandError ("cannot keep standard input in a temporary file: " + std::string (std::strerror (errno)));

    std::vector<char> buffer (1 << 16);

    for (;;)
    {
        const auto got = ::read (STDIN_FILENO, buffer.data(), buffer.size());

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            throw CommandError ("cannot read standard input: " + std::string (std::strerror (errno)));

        if (got == 0)
            break;

        if (! TemporaryFile::writeAll (descriptor.get(), buffer.data(), static_cast<size_t> (got)))
            throw CommandError ("cannot keep standard input in a temporary file: " + std::string (std::strerror (errno)));
    }

    io = std::make_unique<BufferedFileIo> (descriptor.get());
    handle = sf_open_virtual (BufferedFileIo::callbacks(), SFM_READ, &info, io.get());

    if (handle == nullptr)
        throw CommandError ("standard input cannot be read as audio: " + std::string (sf_strerror (nullptr)));
}

void SoundFileReader::findPromisedLength()
{
    // A stream whose length its header does not give (an Ogg file cut short)
    // is counted through once.
    if (info.frames < 0 || info.frames == SF_COUNT_MAX)
    {
        sf_count_t frames = 0;

        for (sf_count_t got; (got = sf_readf_float (handle, interleaved.data(), chunkFrames)) > 0;)
            frames += got;

        info.frames = frames;
        sf_seek (handle, 0, SEEK_SET);
    }

    std::vector<char> log (1 << 14, 0);
    sf_command (handle, SFC_GET_LOG_INFO, log.data(), static_cast<int> (log.size()) - 1);
    promised = promisedByLog (zavrin::textFromBytes (log.data()), static_cast<juce::int64> (info.frames));
}

void SoundFileReader::closeDescriptor()
{
    io.reset();
    descriptor.close();
}

juce::String SoundFileReader::describeFormat() const
{
    auto describe = [] (int format, int command) {
        SF_FORMAT_INFO formatInfo {};
        formatInfo.format = format;
        return sf_command (nullptr, command, &formatInfo, sizeof (formatInfo)) == 0 ? juce::String (formatInfo.name) : juce::String ("unknown");
    };

    return describe (info.format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO) + ", " + describe (info.format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_INFO);
}

SoundFormat::Tags SoundFileReader::getTags() const
{
    SoundFormat::Tags tags;
    juce::String libsndfileComment;

    for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id)
    {
        const auto text = zavrin::textFromBytes (sf_get_string (handle, id));

        if (id == SF_STR_COMMENT)
            libsndfileComment = text;
        else if (text.isNotEmpty())
            tags.push_back ({ id, text });
    }

    // A comment goes by several names, some of which libsndfile does not
    // read: the file's own reader finds each, and libsndfile's stands for
    // the kinds of file it does not know.
    auto comment = descriptor.isOpen() ? FileComment::find (descriptor.get()) : juce::String();

    if (! descriptor.isOpen())
        if (const auto file = juce::File (path); file.existsAsFile())
            if (juce::FileInputStream stream (file); stream.openedOk())
                comment = FileComment::find ([&stream] (uint64_t offset, void* buffer, size_t size) {
                    return stream.setPosition (static_cast<juce::int64> (offset)) ? static_cast<size_t> (juce::jmax (0, stream.read (buffer, static_cast<int> (size)))) : size_t (0);
                });

    if (comment.isEmpty())
        comment = libsndfileComment;

    if (comment.isNotEmpty())
        tags.push_back ({ SF_STR_COMMENT, comment });

    return tags;
}

int SoundFileReader::read (float* const* channels, int numFrames)
{
    int done = 0;

    while (done < numFrames)
    {
        if (chunkStart == chunkEnd)
        {
            if (readProblem.isNotEmpty())
                break;

            const auto got = sf_readf_float (handle, interleaved.data(), chunkFrames);

            // A file damaged or cut short (a FLAC stream that stops in the
            // middle of a frame) is read up to where it can be.
            if (sf_error (handle) != SF_ERR_NO_ERROR)
                readProblem = sf_strerror (handle);

            if (got <= 0)
                break;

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
            {
                const auto sample = source[i * numChannels];

                // A NaN or an infinity would stay in the echo loop for ever.
                if (std::isfinite (sample))
                {
                    destination[i] = sample;
                }
                else
                {
                    destination[i] = 0.0f;
                    ++numNonFinite;
                }
            }
        }

        chunkStart += n;
        done += n;
    }

    return done;
}

} // namespace kasmo::cli
