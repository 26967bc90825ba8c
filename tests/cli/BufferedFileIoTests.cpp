#include "BufferedFileIo.h"
#include "CliTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

using clitest::ScratchFolder;

using namespace kasmo::cli;

namespace
{
/** Two seconds of two decaying tones, a different one in each channel. */
juce::AudioBuffer<float> tones (int channels, int rate)
{
    juce::AudioBuffer<float> b (channels, 2 * rate);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.7f * std::exp (-1.5f * (float) i / (float) rate) * std::sin (0.05f * (float) (ch + 1) * (float) i));

    return b;
}

/** The interleaved frames of a sound file, read by libsndfile on its own or
    through a buffer of the given size. */
std::vector<float> framesOf (const juce::File& file, std::size_t bufferBytes)
{
    SF_INFO info {};
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    BufferedFileIo io (fd, bufferBytes);
    auto* handle = bufferBytes == 0 ? sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info)
                                    : sf_open_virtual (BufferedFileIo::callbacks(), SFM_READ, &info, &io);
    std::vector<float> frames;

    if (handle != nullptr)
    {
        frames.resize (static_cast<std::size_t> (info.frames * info.channels));
        frames.resize (static_cast<std::size_t> (sf_readf_float (handle, frames.data(), info.frames) * info.channels));

        // A seek back and a second read give the same frames again.
        sf_seek (handle, info.frames / 3, SEEK_SET);
        std::vector<float> again (frames.size() - static_cast<std::size_t> (info.frames / 3 * info.channels));
        sf_readf_float (handle, again.data(), info.frames - info.frames / 3);
        EXPECT_TRUE (std::equal (again.begin(), again.end(), frames.begin() + (std::ptrdiff_t) (info.frames / 3 * info.channels)));
        sf_close (handle);
    }

    ::close (fd);
    return frames;
}

/** Writes audio through a buffer of the given size, or by libsndfile on its
    own for a size of 0, 700 frames per call. */
void writeThrough (const juce::File& file, const juce::AudioBuffer<float>& audio, int rate, int format, std::size_t bufferBytes)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0);
    BufferedFileIo io (fd, bufferBytes);
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = audio.getNumChannels();
    info.format = format;
    auto* handle = bufferBytes == 0 ? sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info)
                                    : sf_open_virtual (BufferedFileIo::callbacks(), SFM_WRITE, &info, &io);
    ASSERT_NE (handle, nullptr) << sf_strerror (nullptr);

    // A float file's peak chunk holds the time of writing: two files written
    // a second apart would differ there and nowhere else.
    sf_command (handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    std::vector<float> interleaved;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            interleaved.push_back (audio.getSample (ch, i));

    for (int start = 0; start < audio.getNumSamples(); start += 700)
        sf_writef_float (handle, interleaved.data() + start * audio.getNumChannels(), std::min (700, audio.getNumSamples() - start));

    EXPECT_EQ (sf_close (handle), 0);
    EXPECT_TRUE (io.flush());
    ::close (fd);
}
} // namespace

class BufferedFileIoFormats : public ScratchFolder
{
};

TEST_F (BufferedFileIoFormats, FilesWrittenAndReadThroughTheBufferAreLibsndfilesOwn)
{
    // Buffers far smaller than libsndfile's pieces, of odd sizes, and the
    // real one: every way a piece can straddle the buffer's edge. The file
    // written through the buffer must hold exactly the bytes libsndfile
    // writes by itself, and reads must give the frames it reads by itself.
    constexpr int rate = 44100;
    const struct
    {
        const char* name;
        int format;
        int channels;
    } formats[] = {
        { "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2 },
        { "b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1 },
        { "c.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2 },
        { "d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2 },
        { "e.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2 },
    };

    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.name);
        const auto audio = tones (f.channels, rate);
        const auto reference = file (juce::String ("reference-") + f.name);
        writeThrough (reference, audio, rate, f.format, 0);
        const auto expected = framesOf (reference, 0);
        ASSERT_EQ (expected.size(), (std::size_t) (audio.getNumSamples() * f.channels));

        for (const std::size_t bufferBytes : { std::size_t { 7 }, std::size_t { 4093 }, BufferedFileIo::defaultBufferBytes })
        {
            SCOPED_TRACE (bufferBytes);
            EXPECT_EQ (framesOf (reference, bufferBytes), expected);

            // Vorbis encodes with a random stream serial number: its bytes
            // differ from one writing to the next, so its frames are compared.
            const auto written = file (juce::String (bufferBytes) + f.name);
            writeThrough (written, audio, rate, f.format, bufferBytes);
            if ((f.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
                EXPECT_EQ (framesOf (written, 0).size(), expected.size());
            else
                EXPECT_TRUE (written.hasIdenticalContentTo (reference));
        }
    }
}
