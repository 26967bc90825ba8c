#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

/**
    The comment of a sound file where libsndfile does not read it: a Vorbis
    comment named DESCRIPTION (as ffmpeg writes it) or COMMENT in a FLAC or
    an Ogg file, and the comments chunk (COMT) of an AIFF file, as sox and
    other programs write them.

    The file is read as outside input: every length in it is checked against
    what is there, and no more than a few megabytes of it are looked at.
*/
class FileComment
{
public:
    /** Reads up to size bytes at an offset of the file into a buffer;
        returns how many it read (fewer at the end of the file). */
    using ReadAt = std::function<size_t (uint64_t offset, void* buffer, size_t size)>;

    /** The comment of the file that readAt reads, several joined by line
        breaks; empty when it has none or is of another kind. */
    static juce::String find (const ReadAt& readAt);

    /** The comment of the file open on a descriptor, read without moving the
        descriptor's position. */
    static juce::String find (int descriptor);
};
