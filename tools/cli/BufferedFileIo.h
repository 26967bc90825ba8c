#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <vector>

namespace kasmo::cli
{

/**
    libsndfile's access to an open file, through a large buffer of its own.

    Left to itself, libsndfile reads and writes a few kilobytes per system
    call: a minute of stereo audio costs thousands of calls each way, which
    is a good part of a render's time. This gives libsndfile its virtual I/O
    over the descriptor instead, in pieces of the buffer's size. Reading and
    writing both work, also mixed with seeks (libsndfile goes back to the
    header when it closes a file it has written); every access states its
    offset, so the descriptor's own position is never used or moved.

    The descriptor stays the caller's. Written bytes reach it at a seek, when
    the buffer is full, or at flush(), which the caller must call after
    sf_close().
*/
class BufferedFileIo
{
public:
    static constexpr std::size_t defaultBufferBytes = 1 << 20;

    explicit BufferedFileIo (int fileDescriptor, std::size_t bufferBytes = defaultBufferBytes);

    /** The callbacks for sf_open_virtual(), with this object as their user data. */
    static SF_VIRTUAL_IO* callbacks() noexcept;

    /** Writes what is buffered to the descriptor; false if that failed, now or
        at an earlier write. */
    bool flush();

    /** The errno of the first write that failed ("No space left on
        device"), or 0. */
    int getError() const noexcept { return error; }

private:
    static sf_count_t getLength (void* self);
    static sf_count_t seek (sf_count_t offset, int whence, void* self);
    static sf_count_t read (void* destination, sf_count_t count, void* self);
    static sf_count_t write (const void* source, sf_count_t count, void* self);
    static sf_count_t tell (void* self);

    sf_count_t position() const noexcept { return bufferStart + static_cast<sf_count_t> (cursor); }
    void startWriting();
    void startReading();
    void writeFailed() noexcept;

    int descriptor;
    std::vector<char> buffer;
    sf_count_t bufferStart = 0; // the file offset of buffer[0]
    std::size_t filled = 0;     // bytes of the buffer that hold the file (reading) or wait for it (writing)
    std::size_t cursor = 0;     // the position within the buffer; always `filled` while writing
    bool writing = false;
    bool failed = false;
    int error = 0;

    JUCE_DECLARE_NON_COPYABLE (BufferedFileIo)
};

} // namespace kasmo::cli
