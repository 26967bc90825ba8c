#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace zavrin
{

/** Text from bytes that come from outside (a downloaded manifest, a file, a
    settings value, an environment variable, a command line's argument, a
    fuzzer's input): the one door through which such bytes become text.

    - A UTF-16 byte-order mark (either order) makes the rest UTF-16, pairs of
      surrogates joined, a lone surrogate replaced by U+FFFD.
    - A UTF-8 byte-order mark is skipped and the rest read as UTF-8.
    - Bytes shaped as UTF-8 (every byte above 0x7F in a lead byte's sequence
      of continuation bytes) are read as UTF-8, each sequence that is not a
      character replaced by U+FFFD, as WHATWG's decoder does: an overlong
      form (C0 80 for NUL), a surrogate, a code point past U+10FFFF.
    - Anything else is Windows-1252, byte by byte.

    The text ends at a NUL, as the framework's strings do. The result holds
    well-formed UTF-8 only, so the framework's string code, which counts an
    overlong NUL as an end in one place and as bytes in another, never sees
    one. Never reads past the bytes. More bytes than a string can hold
    (2 GiB) give empty text.

    Any thread; allocates. */
juce::String textFromBytes (const void* data, size_t size);

/** textFromBytes of a NUL-terminated C string (nullptr gives empty text). */
juce::String textFromBytes (const char* nulTerminated);

/** The value of an environment variable, decoded as textFromBytes decodes;
    empty when it is not set. Any thread. */
juce::String environmentText (const char* name);

/** True when the bytes are well-formed UTF-8 with no NUL: no overlong form,
    no surrogate, nothing past U+10FFFF, no sequence cut short. Any thread;
    never allocates. */
bool isWellFormedUtf8 (const void* data, size_t size) noexcept;

} // namespace zavrin
