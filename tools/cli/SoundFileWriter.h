#pragma once

#include "BufferedFileIo.h"

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <vector>

/**
    Writes floating-point channel arrays to a sound file through libsndfile,
    in one of the three output formats of the command line.

    Samples beyond full scale are clipped in the integer formats (and counted);
    32-bit float keeps them. Throws CommandError when writing fails.
*/
class SoundFileWriter
{
public:
    enum class Format
    {
        wav24,
        wav32f,
        flac
    };

    /** The format named on the command line ("wav24", "wav32f", "flac"); false if unknown. */
    static bool formatFromName (const juce::String& name, Format& format);

    /** Writes into an open, empty file descriptor, which stays open and
        belongs to the caller; path only names the file in messages. */
    SoundFileWriter (int fileDescriptor, const juce::String& path, Format format, double sampleRate, int numChannels);
    ~SoundFileWriter();

    /** Writes numFrames frames from the first numChannels arrays. */
    void write (const float* const* channels, int numFrames);

    /** Writes what is still buffered and completes the file's header; call
        once at the end. Throws CommandError when that fails. */
    void finish();

    /** Samples beyond full scale that the integer formats had to clip. */
    juce::int64 getNumClippedSamples() const noexcept { return clipped; }

private:
    static constexpr int chunkFrames = 4096;

    void flush();

    juce::String path;
    int numChannels;
    bool clips;
    BufferedFileIo io;
    SNDFILE* handle = nullptr;
    std::vector<float> interleaved;
    int buffered = 0;
    juce::int64 clipped = 0;

    JUCE_DECLARE_NON_COPYABLE (SoundFileWriter)
};
