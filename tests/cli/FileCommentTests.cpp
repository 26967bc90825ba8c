/*
 * Checks the comment reader on small AIFF, WAV, FLAC and Ogg files built in memory, whose lengths,
 * counts and padding are often false. The builders nest: entries go into a chunk, block or packet,
 * and these go into a file. Optional arguments make one field lie while the lengths around it stay
 * true to the bytes present. commentOf feeds the result to FileComment::find, and a table pairs
 * each file with the comment expected. The last test takes a seed file through the command line's
 * render and looks at the comment in the output.
 */
#include "cli/CliTestSupport.h"

#include "FileComment.h"
#include "zavrin/TextFromBytes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace clitest;
using namespace kasmo::cli;

namespace
{
// Most significant byte first, as AIFF and FLAC store numbers. With a count below 4 the upper
// bytes are dropped: bigEndian (200, 2) gives 00 C8.
std::string bigEndian (uint32_t value, int count)
{
    std::string bytes;

    for (int i = count - 1; i >= 0; --i)
        bytes += static_cast<char> ((value >> (8 * i)) & 0xff);

    return bytes;
}

// Least significant byte first, as RIFF lengths, Vorbis comment lengths and Ogg page numbers are
// stored: 40 gives 28 00 00 00.
std::string littleEndian32 (uint32_t value)
{
    std::string bytes;

    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char> ((value >> (8 * i)) & 0xff);

    return bytes;
}

/** An AIFF chunk: its ID, the length it claims (the body's own unless
    given) and its body, padded to an even length unless the pad is left out. */
std::string iffChunk (const char* id, const std::string& body, std::optional<uint32_t> claimed = {}, bool pad = true)
{
    // The length written does not count the pad byte: "take 3!" claims 7 and takes up 8 bytes
    // after the header, or 7 without the pad. The padding follows the real body, whatever length
    // is claimed.
    return id + bigEndian (claimed.value_or (static_cast<uint32_t> (body.size())), 4) + body + (pad && body.size() % 2 != 0 ? std::string (1, '\0') : "");
}

// The same layout as iffChunk, with the length's bytes in the other order.
std::string riffChunk (const char* id, const std::string& body, std::optional<uint32_t> claimed = {}, bool pad = true)
{
    return id + littleEndian32 (claimed.value_or (static_cast<uint32_t> (body.size()))) + body + (pad && body.size() % 2 != 0 ? std::string (1, '\0') : "");
}

std::string aiff (const std::string& chunks)
{
    // One channel, no frames, 16 bits, then the sample rate. Its length of 10 is spelled out
    // because the literal holds zero bytes, where a plain conversion to a string would stop.
    const auto common = iffChunk ("COMM", bigEndian (1, 2) + bigEndian (0, 4) + bigEndian (16, 2) + std::string ("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10));
    // The outer length counts the 4 bytes of "AIFF" and the chunks, but not the 8 bytes before
    // them. It is taken from the real sizes, so a false length inside a chunk is the one thing
    // wrong with the file.
    return "FORM" + bigEndian (static_cast<uint32_t> (4 + common.size() + chunks.size()), 4) + "AIFF" + common + chunks;
}

std::string wav (const std::string& chunks)
{
    const auto format = riffChunk ("fmt ", std::string ("\1\0\1\0\x80\xbb\0\0\0\x77\1\0\2\0\x10\0", 16));
    // As in aiff, the 4 stands for the form's name, here "WAVE".
    return "RIFF" + littleEndian32 (static_cast<uint32_t> (4 + format.size() + chunks.size())) + "WAVE" + format + chunks;
}

/** One comment of an AIFF comments chunk: time stamp, marker, length, text, pad. */
std::string comtEntry (const std::string& text, std::optional<uint32_t> claimed = {}, bool pad = true)
{
    // The text comes after 4 + 2 + 2 = 8 bytes, so an entry for "A" without its pad is 9 bytes
    // long.
    return bigEndian (0, 4) + bigEndian (0, 2) + bigEndian (claimed.value_or (static_cast<uint32_t> (text.size())), 2) + text
           + (pad && text.size() % 2 != 0 ? std::string (1, '\0') : "");
}

/** A Vorbis comment list: vendor, count (the entries' own unless given), entries. */
std::string vorbisComments (const std::vector<std::string>& entries, std::optional<uint32_t> count = {}, const std::string& vendor = "test")
{
    // A count above the number of entries sends the reader looking for more where the list has
    // ended; vorbisEntry can then add an entry with a false length by hand.
    auto bytes = littleEndian32 (static_cast<uint32_t> (vendor.size())) + vendor + littleEndian32 (count.value_or (static_cast<uint32_t> (entries.size())));

    for (const auto& entry : entries)
        bytes += littleEndian32 (static_cast<uint32_t> (entry.size())) + entry;

    return bytes;
}

/** An entry that claims another length than it has. */
std::string vorbisEntry (uint32_t claimed, const std::string& bytes) { return littleEndian32 (claimed) + bytes; }

std::string flacBlock (int type, const std::string& body, bool last, std::optional<uint32_t> claimed = {})
{
    // The top bit of the first byte marks the last block and the other seven hold the type: type 4
    // as the last block gives 0x84. The length after it has 3 bytes, so a claim must stay below
    // 2^24.
    return static_cast<char> ((last ? 0x80 : 0) | type) + bigEndian (claimed.value_or (static_cast<uint32_t> (body.size())), 3) + body;
}

std::string flac (const std::string& blocks) { return "fLaC" + blocks; }

/** An Ogg stream of one page per packet, the segments as the packets' lengths lay them out. */
std::string ogg (const std::vector<std::string>& packets)
{
    std::string bytes;
    uint32_t page = 0;

    for (const auto& packet : packets)
    {
        std::string lacing;
        auto left = packet.size();

        // A packet is cut into segments of 255 bytes and ends with a shorter one, which is empty
        // when the length divides evenly: 600 bytes give 255, 255, 90, and 510 give 255, 255, 0.
        for (; left >= 255; left -= 255)
            lacing += '\xff';

        lacing += static_cast<char> (left);
        // The flag 2 marks the first page of the stream. The checksum is left at zero, so a reader
        // that insisted on it would refuse these pages. The number of segments is a single byte,
        // which limits a packet here to less than 255 * 255 = 65025 bytes.
        bytes += std::string ("OggS\0", 5) + static_cast<char> (page == 0 ? 2 : 0) + std::string (8, '\0') + littleEndian32 (7) + littleEndian32 (page)
                 + std::string (4, '\0') + static_cast<char> (lacing.size()) + lacing + packet;
        ++page;
    }

    return bytes;
}

/** The comment of bytes held in an allocation of exactly their size. */
juce::String commentOf (const std::string& file)
{
    const std::vector<uint8_t> bytes (file.begin(), file.end());

    // Answers as a file would: of 100 bytes, a read of 16 at offset 90 gives 10, and one at 100 or
    // beyond gives 0. The first test also keeps the subtraction below from wrapping round.
    return FileComment::find ([&bytes] (uint64_t offset, void* buffer, size_t size) -> size_t {
        if (offset >= bytes.size())
            return 0;

        const auto n = std::min<uint64_t> (size, bytes.size() - offset);
        std::memcpy (buffer, bytes.data() + offset, static_cast<size_t> (n));
        return static_cast<size_t> (n);
    });
}

juce::String utf8 (const char* text) { return zavrin::textFromBytes (text); }

// Text as Windows programs write it ("take 3" in curly quotes, Windows-1252),
// and what it reads as.
const std::string windowsText = "\x93take 3\x94";
const auto windowsTextRead = utf8 ("\xe2\x80\x9ctake 3\xe2\x80\x9d");
// An overlong NUL inside a comment, as no encoder writes it.
const std::string overlongNul = "a\xc0\x80"
                                "b";
// Each of the two bad bytes reads as one replacement character, so no zero gets in to cut the text
// short. The literal is split because a "b" straight after the escape would be taken for another
// hex digit.
const auto overlongNulRead = utf8 ("a\xef\xbf\xbd\xef\xbf\xbd"
                                   "b");
// Only 16 below 2^32: an end worked out in 32 bits would wrap round to a small number and seem to
// fit, as 0xfffffff0 + 16 gives 0.
constexpr uint32_t nearlyFourGiB = 0xfffffff0u;
} // namespace

TEST (FileComment, MalformedBodiesGiveTheCommentsTheFileHoldsAndNothingElse)
{
    // The list's own length is true, so an entry claiming 1000 bytes overruns the list and not
    // just itself.
    const auto list = [] (const std::string& entries) { return riffChunk ("LIST", "INFO" + entries); };
    const auto comment = [] (const std::string& text) { return "COMMENT=" + text; };

    // In the first row the chunk is 2 + 9 = 11 bytes long. Stepping over the comment's pad would
    // lead to 12, past its end, and the count of 2 invites the reader to go on from there into the
    // sound chunk.
    const struct
    {
        const char* what;
        std::string file;
        juce::String comment;
    } rows[] = {
        // AIFF comments (COMT) and annotations (ANNO).
        { "COMT: the last comment's pad byte lies past the chunk", aiff (iffChunk ("COMT", bigEndian (2, 2) + comtEntry ("A", {}, false)) + iffChunk ("SSND", std::string (16, '\x10'))), "A" },
        { "COMT: more comments counted than the chunk holds", aiff (iffChunk ("COMT", bigEndian (9, 2) + comtEntry (windowsText))), windowsTextRead },
        { "COMT: a comment longer than the chunk", aiff (iffChunk ("COMT", bigEndian (2, 2) + comtEntry (windowsText) + comtEntry ("x", 200))), windowsTextRead },
        { "COMT: a chunk of length zero, then an annotation", aiff (iffChunk ("COMT", "") + iffChunk ("ANNO", "take 3")), "take 3" },
        { "COMT: a chunk of odd length 1", aiff (iffChunk ("COMT", "\x01") + iffChunk ("ANNO", "take 3")), "take 3" },
        { "COMT: a length near 2^32 after an annotation", aiff (iffChunk ("ANNO", "take 3") + iffChunk ("COMT", bigEndian (1, 2) + comtEntry ("x"), nearlyFourGiB)), "take 3" },
        { "ANNO: odd length, its pad byte missing at the end of the file", aiff (iffChunk ("ANNO", "take 3!", {}, false)), "take 3!" },
        { "ANNO: a chunk of length zero, then another", aiff (iffChunk ("ANNO", "") + iffChunk ("ANNO", windowsText)), windowsTextRead },
        { "ANNO: claims more than the file holds, after one that fits", aiff (iffChunk ("ANNO", "take 3") + iffChunk ("ANNO", "cut", 5000)), "take 3" },
        { "ANNO: an overlong NUL", aiff (iffChunk ("ANNO", overlongNul)), overlongNulRead },
        // WAV: the comment of the INFO list.
        { "ICMT: odd length, its pad byte missing at the end of the file", wav (list (riffChunk ("ICMT", std::string ("take 3\0", 7), {}, false))), "take 3" },
        { "ICMT: claims more than its list holds, after one that fits", wav (list (riffChunk ("ICMT", "a") + riffChunk ("ICMT", "b", 1000))), "a" },
        { "ICMT: an entry of length zero before it", wav (list (riffChunk ("INAM", "") + riffChunk ("ICMT", windowsText))), windowsTextRead },
        { "LIST: a list of length zero, then one with the comment", wav (riffChunk ("LIST", "") + list (riffChunk ("ICMT", "take 3"))), "take 3" },
        { "LIST: a length near 2^32 after the comment", wav (list (riffChunk ("ICMT", "take 3")) + riffChunk ("LIST", "INFO", nearlyFourGiB)), "take 3" },
        { "LIST: after sound of odd length and its pad byte", wav (riffChunk ("data", "\1\2\3") + list (riffChunk ("ICMT", "take 3"))), "take 3" },
        { "ICMT: an overlong NUL", wav (list (riffChunk ("ICMT", overlongNul))), overlongNulRead },
        // FLAC: the Vorbis comment block.
        { "FLAC: more comments counted than the block holds", flac (flacBlock (4, vorbisComments ({ comment (windowsText) }, 40), true)), windowsTextRead },
        { "FLAC: an entry's length near 2^32", flac (flacBlock (4, vorbisComments ({ "DESCRIPTION=" + windowsText }, 2) + vorbisEntry (nearlyFourGiB, "COMMENT=x"), true)), windowsTextRead },
        { "FLAC: a block of length zero before the comments", flac (flacBlock (0, "", false) + flacBlock (4, vorbisComments ({ comment (overlongNul) }), true)), overlongNulRead },
        { "FLAC: an entry longer than the block, after the comment", flac (flacBlock (4, vorbisComments ({ comment (windowsText) }, 2) + vorbisEntry (9, "x"), true)), windowsTextRead },
        // Ogg: the second packet, Vorbis's or Opus's.
        { "Opus: more comments counted than the packet holds", ogg ({ "OpusHead", "OpusTags" + vorbisComments ({ comment (windowsText) }, 7) }), windowsTextRead },
        { "Vorbis: an entry's length near 2^32", ogg ({ "\1vorbis", "\3vorbis" + vorbisComments ({ comment (windowsText) }, 2) + vorbisEntry (nearlyFourGiB, "") }), windowsTextRead },
        { "Vorbis: a vendor of length zero, an overlong NUL", ogg ({ "\1vorbis", "\3vorbis" + vorbisComments ({ comment (overlongNul) }, {}, "") }), overlongNulRead },
        { "Opus: a comment list longer than a page's segments", ogg ({ "OpusHead", "OpusTags" + vorbisComments ({ comment (windowsText + std::string (300, ' ')) }) }), windowsTextRead + juce::String::repeatedString (" ", 300) },
    };

    // The checks are EXPECTs, so a row that fails does not hide the ones after it.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto found = commentOf (row.file);
        EXPECT_EQ (found, row.comment);
        // Whatever bytes the file held, the text handed on has to be valid UTF-8.
        EXPECT_TRUE (zavrin::isWellFormedUtf8 (found.toRawUTF8(), found.getNumBytesAsUTF8()));
    }
}

namespace
{
// GoogleTest wants one fixture class per suite, so a test with a scratch folder cannot join the
// FileComment suite, which uses plain TEST.
class FileCommentRender : public ScratchFolder
{
};
} // namespace

TEST_F (FileCommentRender, AnAiffWhoseCommentEndsPastItsChunkRendersWithThatCommentOnly)
{
    // The file as it was found: its comment's pad byte lies past the chunk,
    // and the reader once took what followed it in memory for more comments.
    const juce::File found (KASMO_SOURCE_DIR "/fuzz/seeds/comment/aiff-comment-pad-past-chunk.aiff");
    ASSERT_TRUE (found.copyFileTo (file ("in.aiff")));

    const auto run = runCommand ({ "render", file ("in.aiff").getFullPathName().toStdString(), file ("out.wav").getFullPathName().toStdString(), "--tail", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    SF_INFO info {};
    // Read back with libsndfile and not with FileComment, so that a mistake in the reader under
    // test cannot hide itself.
    auto* written = sf_open (file ("out.wav").getFullPathName().toRawUTF8(), SFM_READ, &info);
    ASSERT_NE (written, nullptr);
    const auto* comment = sf_get_string (written, SF_STR_COMMENT);
    // No comment at all comes back as null, which is compared as an empty text and fails. The
    // string belongs to the open handle, so the file is closed after the comparison.
    EXPECT_STREQ (comment != nullptr ? comment : "", "A");
    sf_close (written);
}
