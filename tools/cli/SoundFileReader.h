#pragma once

#include "BufferedFileIo.h"
#include "OwnedDescriptor.h"
#include "SoundFormat.h"

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <memory>
#include <vector>

namespace kasmo::cli
{

/**
    Reads a sound file that libsndfile understands (WAV, AIFF, FLAC, Ogg
    Vorbis and more) as floating-point samples, a few frames at a time into
    separate channel arrays.

    The file is opened read-only and never changed. Standard input, named
    "-", is first copied whole into an unnamed temporary file, so that every
    format reads from it, also those that need to seek. A file that ends
    before its header says reads up to where it ends: getPromisedLength()
    then tells what the header promised. Throws CommandError when the file is
    missing, is a folder, or is not a sound file.
*/
class SoundFileReader
{
public:
    /** The name that stands for standard input. */
    static constexpr const char* standardInput = "-";

    /** @param path  a file's path, or "-" for standard input */
    explicit SoundFileReader (const juce::String& path);
    ~SoundFileReader();

    /** The file's path, or "standard input". */
    const juce::String& getName() const noexcept { return name; }

    int getNumChannels() const noexcept { return info.channels; }
    double getSampleRate() const noexcept { return static_cast<double> (info.samplerate); }

    /** The frames the file holds. */
    juce::int64 getLengthInFrames() const noexcept { return static_cast<juce::int64> (info.frames); }

    /** The frames the file's header promises: more than it holds when the
        file was cut short, the same otherwise. */
    juce::int64 getPromisedLength() const noexcept { return promised; }

    /** Why the file could not be read to its end ("flac decoder lost sync"),
        once read() has stopped early; empty otherwise. */
    const juce::String& getReadProblem() const noexcept { return readProblem; }

    /** The container and encoding as libsndfile names them, e.g. "WAV (Microsoft), Signed 24 bit PCM". */
    juce::String describeFormat() const;

    /** The file's text tags: title, artist, album, comment, date and the like. */
    SoundFormat::Tags getTags() const;

    /** Reads up to numFrames frames into the first getNumChannels() arrays;
        returns how many were read, 0 at the end of the file or where it can
        be read no further. A sample that is no number (NaN or an infinity,
        in a floating-point file) reads as silence, and is counted. */
    int read (float* const* channels, int numFrames);

    /** How many of the samples read so far were no number. */
    juce::int64 getNumNonFiniteSamples() const noexcept { return numNonFinite; }

private:
    static constexpr int chunkFrames = 4096;

    void open();
    void spoolStandardInput();
    void findPromisedLength();
    void closeDescriptor();

    juce::String path;
    juce::String name;
    SF_INFO info {};
    OwnedDescriptor descriptor;
    std::unique_ptr<BufferedFileIo> io;
    SNDFILE* handle = nullptr;
    std::vector<float> interleaved;
    juce::int64 promised = 0;
    juce::String readProblem;
    int chunkStart = 0;
    int chunkEnd = 0;
    juce::int64 numNonFinite = 0;

    JUCE_DECLARE_NON_COPYABLE (SoundFileReader)
};

} // namespace kasmo::cli
