#include "FileComment.h"

#include "zavrin/TextFromBytes.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace kasmo::cli
{
namespace
{
/** No metadata worth carrying is larger: a longer block is album art. */
constexpr uint32_t largestBlock = 4 * 1024 * 1024;
/** How far into a FLAC or Ogg file metadata is looked for: it comes first. */
constexpr uint64_t farthest = 16 * 1024 * 1024;
/** How many chunks of a WAV or AIFF file are looked at: their metadata may
    come after the sound, which is stepped over unread. */
constexpr int mostChunks = 1024;

/** Bytes read from the file, taken from the front. Every take says whether
    the bytes were there; none ever reaches past the end. */
class Bytes
{
public:
    Bytes (const uint8_t* data, size_t size) : start (data), end (data + size) {}

    size_t left() const noexcept { return static_cast<size_t> (end - start); }

    /** The next count bytes, or nullptr (and nothing taken) when fewer are left. */
    const uint8_t* take (size_t count) noexcept
    {
        if (count > left())
            return nullptr;

        const auto* taken = start;
        start += count;
        return taken;
    }

    bool skip (size_t count) noexcept { return take (count) != nullptr; }

    /** The pad byte after a chunk of odd length, when the file has it. */
    void skipPad (size_t length) noexcept
    {
        if ((length & 1) != 0)
            skip (1);
    }

    bool bigEndian (size_t count, uint32_t& value) noexcept
    {
        const auto* bytes = take (count);

        if (bytes == nullptr)
            return false;

        value = 0;

        for (size_t i = 0; i < count; ++i)
            value = (value << 8) | bytes[i];

        return true;
    }

    bool littleEndian32 (uint32_t& value) noexcept
    {
        const auto* bytes = take (4);

        if (bytes == nullptr)
            return false;

        value = bytes[0] | (uint32_t (bytes[1]) << 8) | (uint32_t (bytes[2]) << 16) | (uint32_t (bytes[3]) << 24);
        return true;
    }

    /** The next count bytes as text, or none when fewer are left. */
    bool text (size_t count, juce::String& value)
    {
        const auto* bytes = take (count);

        if (bytes == nullptr)
            return false;

        value = zavrin::textFromBytes (bytes, count);
        return true;
    }

private:
    const uint8_t* start;
    const uint8_t* end;
};

bool readExactly (const FileComment::ReadAt& readAt, uint64_t offset, std::vector<uint8_t>& into, size_t size)
{
    into.resize (size);
    return size == 0 || readAt (offset, into.data(), size) == size;
}

/** A chunk's header as the file has it: its ID and the length it claims. */
struct Chunk
{
    char id[4];
    uint32_t length;

    bool is (const char* name) const noexcept { return std::memcmp (id, name, 4) == 0; }
};

enum class ByteOrder
{
    big,
    little
};

/** Goes through the chunks that follow the file's first 12 bytes (an IFF or
    RIFF file), as far as the file holds them; calls each with its header and
    where its body starts. A chunk's length is the file's own claim: nothing
    is read on it here. */
template <typename Visit>
void forEachChunk (const FileComment::ReadAt& readAt, ByteOrder order, Visit&& visit)
{
    std::vector<uint8_t> header;
    uint64_t at = 12;

    for (int i = 0; i < mostChunks && readExactly (readAt, at, header, 8); ++i)
    {
        Bytes bytes (header.data() + 4, 4);
        Chunk chunk {};
        std::memcpy (chunk.id, header.data(), 4);

        if (order == ByteOrder::big)
            bytes.bigEndian (4, chunk.length);
        else
            bytes.littleEndian32 (chunk.length);

        visit (chunk, at + 8);
        at += 8 + uint64_t (chunk.length) + (chunk.length & 1);
    }
}

/** The body of a chunk, when it is small enough to be metadata and the file holds it all. */
bool readBody (const FileComment::ReadAt& readAt, const Chunk& chunk, uint64_t at, std::vector<uint8_t>& body)
{
    return chunk.length <= largestBlock && readExactly (readAt, at, body, chunk.length);
}

/** COMMENT, else DESCRIPTION, from the body of a Vorbis comment list. */
juce::String fromVorbisComments (Bytes body)
{
    uint32_t vendor = 0, count = 0;

    if (! body.littleEndian32 (vendor) || ! body.skip (vendor) || ! body.littleEndian32 (count))
        return {};

    juce::String comment, description;

    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        juce::String entry;

        if (! body.littleEndian32 (length) || ! body.text (length, entry))
            break;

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

    for (uint64_t at = 4; at < farthest && readExactly (readAt, at, header, 4);)
    {
        const auto last = (header[0] & 0x80) != 0;
        const auto type = header[0] & 0x7f;
        uint32_t length = 0;
        Bytes (header.data() + 1, 3).bigEndian (3, length);

        if (type == 4)
            return length <= largestBlock && readExactly (readAt, at + 4, body, length) ? fromVorbisComments ({ body.data(), body.size() })
                                                                                        : juce::String();

        if (last)
            break;

        at += 4 + uint64_t (length);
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

        uint32_t pageSerial = 0;
        Bytes (header.data() + 14, 4).littleEndian32 (pageSerial);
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
                if (packet.size() + length > largestBlock || ! readExactly (readAt, offset, segment, length))
                    return {};

                packet.insert (packet.end(), segment.begin(), segment.end());

                // A segment shorter than 255 bytes ends its packet.
                if (length < 255)
                {
                    if (++packets == 2)
                    {
                        for (const auto& [magic, size] : { std::pair<const char*, size_t> { "\3vorbis", 7 }, { "OpusTags", 8 } })
                            if (packet.size() >= size && std::memcmp (packet.data(), magic, size) == 0)
                                return fromVorbisComments ({ packet.data() + size, packet.size() - size });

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

/** The texts of an AIFF comments chunk: a count, then each comment as a
    time stamp, a marker, its length and its text, padded to an even length. */
void addComments (Bytes body, juce::StringArray& comments)
{
    uint32_t count = 0;

    if (! body.bigEndian (2, count))
        return;

    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        juce::String text;

        if (! body.skip (6) || ! body.bigEndian (2, length) || ! body.text (length, text))
            return;

        comments.add (text);
        body.skipPad (length);
    }
}

juce::String fromAiff (const FileComment::ReadAt& readAt)
{
    std::vector<uint8_t> body;
    juce::StringArray comments;

    forEachChunk (readAt, ByteOrder::big, [&] (const Chunk& chunk, uint64_t at) {
        if ((chunk.is ("COMT") || chunk.is ("ANNO")) && readBody (readAt, chunk, at, body))
        {
            Bytes bytes (body.data(), body.size());

            if (chunk.is ("COMT"))
                addComments (bytes, comments);
            else
                comments.add (zavrin::textFromBytes (body.data(), body.size()));
        }
    });

    comments.removeEmptyStrings();
    return comments.joinIntoString ("\n");
}

/** ICMT, from the INFO lists of a WAV file. */
juce::String fromWav (const FileComment::ReadAt& readAt)
{
    std::vector<uint8_t> body;
    juce::StringArray comments;

    forEachChunk (readAt, ByteOrder::little, [&] (const Chunk& list, uint64_t at) {
        if (! list.is ("LIST") || ! readBody (readAt, list, at, body))
            return;

        Bytes bytes (body.data(), body.size());
        const auto* kind = bytes.take (4);

        if (kind == nullptr || std::memcmp (kind, "INFO", 4) != 0)
            return;

        // Each entry: an ID, a length, the text (with its NUL, usually) and a pad byte.
        for (const uint8_t* id; (id = bytes.take (4)) != nullptr;)
        {
            uint32_t length = 0;
            juce::String text;

            if (! bytes.littleEndian32 (length) || ! bytes.text (length, text))
                break;

            if (std::memcmp (id, "ICMT", 4) == 0)
                comments.add (text);

            bytes.skipPad (length);
        }
    });

    comments.removeEmptyStrings();
    return comments.joinIntoString ("\n");
}
} // namespace

juce::String FileComment::find (const ReadAt& readAt)
{
    std::vector<uint8_t> start;

    if (! readExactly (readAt, 0, start, 12))
        return {};

    const auto is = [&start] (size_t at, const char* name) { return std::memcmp (start.data() + at, name, 4) == 0; };

    if (is (0, "fLaC"))
        return fromFlac (readAt);

    if (is (0, "OggS"))
        return fromOgg (readAt);

    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return fromAiff (readAt);

    if (is (0, "RIFF") && is (8, "WAVE"))
        return fromWav (readAt);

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

} // namespace kasmo::cli
