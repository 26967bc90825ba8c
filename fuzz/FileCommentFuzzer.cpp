// The comment reader, as the command line runs it on every input it renders:
// the comments of WAV (ICMT), AIFF (COMT, ANNO), FLAC and Ogg Vorbis or Opus
// files, read through its ReadAt seam from the input's bytes, which stand for
// the whole file.
//
// The reader never reads outside its buffers (AddressSanitizer), never asks
// for more than a metadata block at once, and its comment is well-formed
// UTF-8, no longer than the input's bytes can make.

#include "FileComment.h"
#include "fuzz/FuzzSupport.h"
#include "zavrin/TextFromBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using fuzzsupport::check;

namespace
{
/** The largest block the reader takes in one read: a comment list of 4 MiB. */
constexpr size_t largestRead = 4 * 1024 * 1024;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // In an allocation of exactly its size, so that a read past it is a read past the allocation.
    const std::vector<uint8_t> file (data, data + size);

    const auto comment = kasmo::cli::FileComment::find ([&file] (uint64_t offset, void* buffer, size_t wanted) -> size_t {
        check (wanted <= largestRead, "a read of " + juce::String (static_cast<juce::int64> (wanted)) + " bytes at once");

        if (offset >= file.size())
            return 0;

        const auto n = static_cast<size_t> (std::min<uint64_t> (wanted, file.size() - offset));
        std::memcpy (buffer, file.data() + offset, n);
        return n;
    });

    const auto bytes = comment.getNumBytesAsUTF8();
    check (zavrin::isWellFormedUtf8 (comment.toRawUTF8(), bytes), "the comment is not well-formed UTF-8");

    // Each byte of the file gives at most one character of three bytes (a
    // replacement, or a Windows-1252 one), and each comment one line break.
    check (bytes <= 4 * size, "a comment of " + juce::String (static_cast<juce::int64> (bytes)) + " bytes from " + juce::String (static_cast<juce::int64> (size)));
    return 0;
}
