/*
 * Serves libsndfile's length, seek, read, write and tell callbacks from one buffer that either
 * holds bytes read ahead or collects bytes to be written. The current position is bufferStart plus
 * cursor, and startReading() and startWriting() switch the buffer's role while keeping that
 * position. File access goes through pread() and pwrite() at stated offsets. A failed write is
 * remembered for good, so the final flush() reports it even if the callback's caller did not.
 */
#include "BufferedFileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kasmo::cli
{
namespace
{
BufferedFileIo& from (void* self) { return *static_cast<BufferedFileIo*> (self); }

/** pread() until count bytes or the end of the file; -1 on an error. */
sf_count_t readAt (int fd, char* destination, sf_count_t count, sf_count_t offset)
{
    sf_count_t done = 0;

    while (done < count)
    {
        const auto got = ::pread (fd, destination + done, static_cast<std::size_t> (count - done), static_cast<off_t> (offset + done));

        if (got < 0 && errno == EINTR)
            continue;

        // An error discards the count of earlier passes too, so a caller sees either a valid count
        // or -1.
        if (got < 0)
            return -1;

        // End of file: the count returned is then smaller than the one asked for, which is no
        // error.
        if (got == 0)
            break;

        done += got;
    }

    return done;
}

/** pwrite() all count bytes; false on an error. */
bool writeAt (int fd, const char* source, sf_count_t count, sf_count_t offset)
{
    sf_count_t done = 0;

    while (done < count)
    {
        const auto put = ::pwrite (fd, source + done, static_cast<std::size_t> (count - done), static_cast<off_t> (offset + done));

        if (put < 0 && errno == EINTR)
            continue;

        if (put == 0)
            errno = ENOSPC; // nothing taken, and no reason given: the disk is full

        if (put <= 0)
            return false;

        done += put;
    }

    return true;
}
} // namespace

BufferedFileIo::BufferedFileIo (int fileDescriptor, std::size_t bufferBytes)
    : descriptor (fileDescriptor),
      buffer (std::max<std::size_t> (1, bufferBytes))
{
}

SF_VIRTUAL_IO* BufferedFileIo::callbacks() noexcept
{
    // The table holds only functions and no state, so all objects share it; each callback finds
    // its object through the user data pointer.
    static SF_VIRTUAL_IO io { &BufferedFileIo::getLength, &BufferedFileIo::seek, &BufferedFileIo::read,
                              &BufferedFileIo::write, &BufferedFileIo::tell };
    return &io;
}

bool BufferedFileIo::flush()
{
    if (writing && filled > 0)
    {
        if (! writeAt (descriptor, buffer.data(), static_cast<sf_count_t> (filled), bufferStart))
            writeFailed();

        // The position moves on even when the write failed: the bytes are dropped, and the failed
        // flag makes write() refuse whatever follows.
        bufferStart += static_cast<sf_count_t> (filled);
        filled = cursor = 0;
    }

    return ! failed;
}

// Must be called right after the failing writeAt(), before another system call can change errno.
void BufferedFileIo::writeFailed() noexcept
{
    // The first failure is the one that says why.
    if (! failed)
        error = errno;

    failed = true;
}

void BufferedFileIo::startWriting()
{
    if (writing)
        return;

    // What was read ahead is dropped: the writes start at the position.
    bufferStart = position();
    // Only after position() has been taken, since it depends on cursor: with bufferStart 0, 4096
    // bytes filled and cursor 100, writing starts at offset 100.
    filled = cursor = 0;
    writing = true;
}

void BufferedFileIo::startReading()
{
    if (! writing)
        return;

    // The flag must still be set here, as flush() writes nothing without it. Afterwards the buffer
    // is empty and bufferStart lies just past the last written byte, where reading goes on.
    flush();
    writing = false;
}

sf_count_t BufferedFileIo::getLength (void* self)
{
    auto& io = from (self);
    struct stat status
    {
    };

    if (::fstat (io.descriptor, &status) != 0)
        return -1;

    const auto onDisk = static_cast<sf_count_t> (status.st_size);
    // Bytes still waiting in the buffer count as part of the file: with 4096 on disk, bufferStart
    // 4000 and 200 filled, the length is 4200.
    return io.writing ? std::max (onDisk, io.bufferStart + static_cast<sf_count_t> (io.filled)) : onDisk;
}

sf_count_t BufferedFileIo::seek (sf_count_t offset, int whence, void* self)
{
    auto& io = from (self);
    auto target = offset;

    if (whence == SEEK_CUR)
        target += io.position();
    else if (whence == SEEK_END)
        target += getLength (self);
    else if (whence != SEEK_SET)
        return -1;

    if (target < 0)
        return -1;

    if (io.writing)
    {
        // Waiting bytes belong at the old offset, so they must leave before bufferStart changes.
        io.flush();
        io.bufferStart = target;
    }
    else if (target >= io.bufferStart && target <= io.bufferStart + static_cast<sf_count_t> (io.filled))
    {
        // A target within the bytes read ahead moves only the cursor and keeps the buffer; the end
        // itself is allowed and makes the next read refill.
        io.cursor = static_cast<std::size_t> (target - io.bufferStart);
    }
    else
    {
        io.bufferStart = target;
        io.filled = io.cursor = 0;
    }

    return target;
}

sf_count_t BufferedFileIo::read (void* destination, sf_count_t count, void* self)
{
    auto& io = from (self);
    io.startReading();
    auto* out = static_cast<char*> (destination);
    sf_count_t done = 0;

    while (done < count)
    {
        if (io.cursor < io.filled)
        {
            const auto n = std::min (static_cast<std::size_t> (count - done), io.filled - io.cursor);
            std::memcpy (out + done, io.buffer.data() + io.cursor, n);
            io.cursor += n;
            done += static_cast<sf_count_t> (n);
            continue;
        }

        // The buffer is used up: a read as large as the buffer goes straight
        // into the destination, a smaller one refills the buffer.
        io.bufferStart = io.position();
        io.filled = io.cursor = 0;
        const auto wanted = count - done;

        if (wanted >= static_cast<sf_count_t> (io.buffer.size()))
        {
            const auto got = readAt (io.descriptor, out + done, wanted, io.bufferStart);
            if (got <= 0)
                break;

            io.bufferStart += got;
            done += got;
            continue;
        }

        const auto got = readAt (io.descriptor, io.buffer.data(), static_cast<sf_count_t> (io.buffer.size()), io.bufferStart);
        if (got <= 0)
            break;

        io.filled = static_cast<std::size_t> (got);
    }

    return done;
}

sf_count_t BufferedFileIo::write (const void* source, sf_count_t count, void* self)
{
    auto& io = from (self);
    io.startWriting();
    const auto* in = static_cast<const char*> (source);

    if (io.failed)
        return 0;

    // Makes room first: with a buffer of 8 and 6 filled, a write of 4 sends the 6 out and then
    // starts the buffer anew. It also leaves the buffer empty before a direct write, so
    // bufferStart is then the exact position.
    if (io.filled + static_cast<std::size_t> (count) > io.buffer.size())
        if (! io.flush())
            return 0;

    // A write as large as the buffer goes straight to the file.
    if (count >= static_cast<sf_count_t> (io.buffer.size()))
    {
        if (! writeAt (io.descriptor, in, count, io.bufferStart))
        {
            io.writeFailed();
            return 0;
        }

        io.bufferStart += count;
        return count;
    }

    std::memcpy (io.buffer.data() + io.filled, in, static_cast<std::size_t> (count));
    io.filled += static_cast<std::size_t> (count);
    // Keeps position() at the end of the waiting bytes, which tell() and a relative seek rely on.
    io.cursor = io.filled;
    return count;
}

sf_count_t BufferedFileIo::tell (void* self)
{
    return from (self).position();
}

} // namespace kasmo::cli
