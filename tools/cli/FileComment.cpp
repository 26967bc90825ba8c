#include "FileComment.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace
{
/** No metadata worth carrying is larger: a longer block is album art. */
constexpr uint32_t largestBlock = 4 * 1024 * 1024;
/** How far into a file metadata is looked for. */
constexpr uint64_t farthest = 16 * 1024 * 1024;

uint32_t bigEndian (const uint8_t* bytes, int count)
{
    uint32_t value = 0;

    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];

    return value;
}

uint32_t littleEndian32 (const uint8_t* bytes)
{
    return bytes[0] | (uint32_t (bytes[1]) << 8) | (uint32_t (bytes[2]) << 16) | (uint32_t (bytes[3]) << 24);
}

/** Text in the file's own bytes: UTF-8 when it is that, else one byte per character. */
juce::String textOf (const uint8_t* bytes, size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (bytes);

    if (juce::CharPointer_UTF8::isValidString (chars, static_cast<int> (size)))
        return juce::String::fromUTF8 (chars, static_cast<int> (size));

    juce::String text;
    text.preallocateBytes (size * 2);

    for (size_t i = 0; i < size; ++i)
        text += juce::String::charToString (static_cast<juce::juce_wchar> (bytes[i]));

    return text;
}

bool readExactly (const FileComment::ReadAt& readAt, uint64_t offset, std::vector<uint8_t>& into, size_t size)
{
    into.resize (size);
    return size == 0 || readAt (offset, into.data(), size) == size;
}

/** COMMENT, else DESCRIPTION, from the body of a Vorbis comment list. */
juce::String fromVorbisComments (const uint8_t* body, size_t size)
{
    size_t at = 0;
    const auto next32 = [&] (uint32_t& value) {
        if (size - at < 4)
            return false;

        value = littleEndian32 (body + at);
        at += 4;
        return true;
    };

    uint32_t vendor = 0, count = 0;

    if (! next32 (vendor) || vendor > size - at)
        return {};

    at += vendor;

    if (! next32 (count))
        return {};

    juce::String comment, description;

    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;

        if (! next32 (length) || length > size - at)
            break;

        const auto entry = textOf (body + at, length);
        at += length;
        const auto key = entry.upToFirstOccurrenceOf ("=", false, false);
        const auto value = entry.fromFirstOccurrenceOf ("=", false, false);

        if (key.equalsIgnoreCase ("COMMENT") && comment.isEmpty())
            comment = value;
        else if (key.equalsIgnoreCase ("DESCRIPTION") && description.isEmpty())
            description = value;
    }

    return comment.isNotEmpty() ? comment : description;
}

juce::String fromFlac (const FileComment::ReadAt& readAt)
{
    std::vector<uint8_t> header, body;

    for (uint64_t at = 4; at < farthest && readExactly (readAt, at, header, 4); at += 4 + bigEndian (header.data() + 1, 3))
    {
        const auto last = (header[0] & 0x80) != 0;
        const auto type = header[0] & 0x7f;
        const auto length = bigEndian (header.data() + 1, 3);

        if (type == 4)
            return length <= largestBlock && readExactly (readAt, at + 4, body, length) ? fromVorbisComments (body.data(), body.size())
                                                                                        : juce::String();

        if (last)
            break;
    }

    return {};
}

juce::String fromOgg (const FileComment::ReadAt& readAt)
{
    // The comment header is the second packet of the first stream: Vorbis's
    // "\3vorbis", or Opus's "OpusTags".
    std::vector<uint8_t> header, lacing, segment, packet;
    uint32_t serial = 0;
    auto packets = 0;
    auto firstPage = true;

    for (uint64_t at = 0; at < farthest && readExactly (readAt, at, header, 27);)
    {
        if (std::memcmp (header.data(), "OggS", 4) != 0)
            break;

        const auto pageSerial = littleEndian32 (header.data() + 14);
        const auto segments = header[26];

        if (firstPage)
            serial = pageSerial;

        firstPage = false;

        if (! readExactly (readAt, at + 27, lacing, segments))
            break;

        auto offset = at + 27 + segments;

        for (auto length : lacing)
        {
            if (pageSerial == serial)
            {
                if (! readExactly (readAt, offset, segment, length) || packet.size() + length > largestBlock)
                    return {};

                packet.insert (packet.end(), segment.begin(), segment.end());

                // A segment shorter than 255 bytes ends its packet.
                if (length < 255)
                {
                    if (++packets == 2)
                    {
                        if (packet.size() >= 7 && std::memcmp (packet.data(), "\3vorbis", 7) == 0)
                            return fromVorbisComments (packet.data() + 7, packet.size() - 7);

                        if (packet.size() >= 8 && std::memcmp (packet.data(), "OpusTags", 8) == 0)
                            return fromVorbisComments (packet.data() + 8, packet.size() - 8);

                        return {};
                    }

                    packet.clear();
                }
            }

            offset += length;
        }

        at = offset;
    }

    return {};
}

juce::String fromAiff (const FileComment::ReadAt& readAt)
{
    std::vector<uint8_t> header, body;
    juce::StringArray comments;

    for (uint64_t at = 12; at < farthest && readExactly (readAt, at, header, 8);)
    {
        const auto length = bigEndian (header.data() + 4, 4);

        if (std::memcmp (header.data(), "COMT", 4) == 0 && length <= largestBlock && readExactly (readAt, at + 8, body, length))
        {
            // A count, then each comment: a time stamp, a marker, its length and its text.
            size_t offset = 2;
            const auto count = length >= 2 ? bigEndian (body.data(), 2) : 0;

            for (uint32_t i = 0; i < count && length - offset >= 8; ++i)
            {
                const auto size = bigEndian (body.data() + offset + 6, 2);
                offset += 8;

                if (size > length - offset)
                    break;

                comments.add (textOf (body.data() + offset, size));
                offset += size + (size & 1);
            }

            break;
        }

        at += 8 + uint64_t (length) + (length & 1);
    }

    comments.removeEmptyStrings();
    return comments.joinIntoString ("\n");
}
} // namespace

juce::String FileComment::find (const ReadAt& readAt)
{
    std::vector<uint8_t> start;

    if (! readExactly (readAt, 0, start, 12))
        return {};

    if (std::memcmp (start.data(), "fLaC", 4) == 0)
        return fromFlac (readAt);

    if (std::memcmp (start.data(), "OggS", 4) == 0)
        return fromOgg (readAt);

    if (std::memcmp (start.data(), "FORM", 4) == 0 && (std::memcmp (start.data() + 8, "AIFF", 4) == 0 || std::memcmp (start.data() + 8, "AIFC", 4) == 0))
        return fromAiff (readAt);

    return {};
}

juce::String FileComment::find (int descriptor)
{
    return find ([descriptor] (uint64_t offset, void* buffer, size_t size) {
        size_t done = 0;

        while (done < size)
        {
            const auto got = ::pread (descriptor, static_cast<char*> (buffer) + done, size - done, static_cast<off_t> (offset + done));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            done += static_cast<size_t> (got);
        }

        return done;
    });
}
