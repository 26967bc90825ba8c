#pragma once

#include "BufferedFileIo.h"
#include "SoundFormat.h"

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <vector>

namespace kasmo::cli
{

/**
    Writes floating-point channel arrays to a sound file through libsndfile,
    in one of the command line's output formats.

    Samples beyond full scale are clipped in the integer and lossy formats
    (and counted); 32-bit float keeps them. The 16-bit formats get TPDF
    dither, from a fixed seed and in the order of the frames, so that a
    render gives the same file every time, whatever its block size. Throws
    CommandError when writing fails, naming the cause the system gives.
*/
class SoundFileWriter
{
public:
    /** The Vorbis quality when none is given, on the scale 0 to 10. */
    static constexpr double defaultQuality = 6.0;

    /** Writes into an open, empty, seekable file descriptor, which stays open
        and belongs to the caller; path only names the file in messages. The
        tags go into the file as far as its format holds them.
        @param quality  the lossy formats' quality, 0 to 10 */
    SoundFileWriter (int fileDescriptor, const juce::String& path, SoundFormat::Kind format, double sampleRate, int numChannels,
                     const SoundFormat::Tags& tags = {}, double quality = defaultQuality);
    ~SoundFileWriter();

    /** Writes numFrames frames from the first numChannels arrays. */
    void write (const float* const* channels, int numFrames);

    /** Writes what is still buffered and completes the file's header; call
        once at the end. Throws CommandError when that fails. */
    void finish();

    /** Samples beyond full scale that the format had to clip. */
    juce::int64 getNumClippedSamples() const noexcept { return clipped; }

private:
    static constexpr int chunkFrames = 4096;

    void flush();
    [[noreturn]] void fail();

    juce::String path;
    int numChannels;
    bool clips;
    bool dithers;
    BufferedFileIo io;
    SNDFILE* handle = nullptr;
    std::vector<float> interleaved;
    std::vector<short> quantised;
    juce::uint32 ditherState;
    int buffered = 0;
    juce::int64 clipped = 0;

    JUCE_DECLARE_NON_COPYABLE (SoundFileWriter)
};

} // namespace kasmo::cli
