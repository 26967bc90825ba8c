#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace zavrin
{

/** Text from bytes that come from outside (a downloaded manifest, a file, a
    fuzzer's input), decoded as the framework decodes a stream's contents:
    UTF-8, UTF-16 after its byte-order mark, Windows-1252 where the bytes are
    no UTF-8, a UTF-8 byte-order mark skipped. Unlike the framework's
    decoder, it never reads past the bytes: given nothing but a UTF-8
    byte-order mark, that one reads the byte after them.

    More bytes than a string can hold (2 GiB) give empty text. Any thread;
    allocates. */
juce::String textFromBytes (const void* data, size_t size);

} // namespace zavrin
