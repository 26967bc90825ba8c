#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace kasmo::cli
{

/**
    The comment of a sound file, under each name it goes by: the comment
    (ICMT) of a WAV file's INFO list; the annotation (ANNO) and comments
    (COMT) chunks of an AIFF file, as libsndfile and sox write them; a Vorbis
    comment named COMMENT or DESCRIPTION (as ffmpeg writes it) in a FLAC,
    Ogg Vorbis or Ogg Opus file.

    The file is read as outside input: every length and count in it is
    checked against what is there, no more than a few megabytes of it are
    looked at, and its bytes become text through zavrin::textFromBytes.
*/
class FileComment
{
public:
    /** Reads up to size bytes at an offset of the file into a buffer;
        returns how many it read (fewer at the end of the file). */
    using ReadAt = std::function<size_t (uint64_t offset, void* buffer, size_t size)>;

    /** The comment of the file that readAt reads, several joined by line
        breaks in the order of the file; empty when it has none or is of
        another kind. Any thread; allocates. */
    static juce::String find (const ReadAt& readAt);

    /** The comment of the file open on a descriptor, read without moving the
        descriptor's position. */
    static juce::String find (int descriptor);
};

} // namespace kasmo::cli
