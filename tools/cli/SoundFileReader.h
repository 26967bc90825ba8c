#pragma once

#include "BufferedFileIo.h"

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <memory>
#include <vector>

/**
    Reads a sound file that libsndfile understands (WAV, AIFF, FLAC, Ogg
    Vorbis and more) as floating-point samples, a few frames at a time into
    separate channel arrays.

    The file is opened read-only and never changed. Throws CommandError when
    the file is missing, is a folder, or is not a sound file.
*/
class SoundFileReader
{
public:
    explicit SoundFileReader (const juce::File& file);
    ~SoundFileReader();

    int getNumChannels() const noexcept { return info.channels; }
    double getSampleRate() const noexcept { return static_cast<double> (info.samplerate); }
    juce::int64 getLengthInFrames() const noexcept { return static_cast<juce::int64> (info.frames); }

    /** The container and encoding as libsndfile names them, e.g. "WAV (Microsoft), Signed 24 bit PCM". */
    juce::String describeFormat() const;

    /** Reads up to numFrames frames into the first getNumChannels() arrays;
        returns how many were read, 0 at the end of the file. */
    int read (float* const* channels, int numFrames);

private:
    static constexpr int chunkFrames = 4096;

    void closeDescriptor();

    juce::File file;
    SF_INFO info {};
    int descriptor = -1;
    std::unique_ptr<BufferedFileIo> io;
    SNDFILE* handle = nullptr;
    std::vector<float> interleaved;
    int chunkStart = 0;
    int chunkEnd = 0;

    JUCE_DECLARE_NON_COPYABLE (SoundFileReader)
};
