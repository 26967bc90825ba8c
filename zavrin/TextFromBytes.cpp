#include "zavrin/TextFromBytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace zavrin
{
namespace
{
constexpr juce::juce_wchar replacement = 0xfffd;

/** What a UTF-8 sequence starting at bytes[at] holds: its code point and its
    length, or replacement and the length to skip when it is no character
    (WHATWG's rule: a bad sequence is replaced up to the first byte that
    cannot continue it). */
struct Decoded
{
    juce::juce_wchar codePoint;
    size_t length;
    bool isCharacter = true;
};

Decoded decodeUtf8At (const uint8_t* bytes, size_t size, size_t at) noexcept
{
    const auto lead = bytes[at];

    if (lead < 0x80)
        return { lead, 1 };

    // The continuation bytes a lead byte announces, and the smallest and
    // largest second byte that keep the sequence a character: these bounds
    // exclude overlong forms, surrogates and code points past U+10FFFF.
    size_t count = 0;
    uint8_t lowest = 0x80, highest = 0xbf;
    uint32_t value = 0;

    if (lead >= 0xc2 && lead <= 0xdf)
    {
        count = 1;
        value = lead & 0x1fu;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        count = 2;
        value = lead & 0x0fu;
        lowest = lead == 0xe0 ? 0xa0 : 0x80;
        highest = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        count = 3;
        value = lead & 0x07u;
        lowest = lead == 0xf0 ? 0x90 : 0x80;
        highest = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
    {
        return { replacement, 1, false };
    }

    for (size_t i = 1; i <= count; ++i)
    {
        if (at + i >= size)
            return { replacement, i, false };

        const auto byte = bytes[at + i];
        const auto low = i == 1 ? lowest : static_cast<uint8_t> (0x80);
        const auto high = i == 1 ? highest : static_cast<uint8_t> (0xbf);

        if (byte < low || byte > high)
            return { replacement, i, false };

        value = (value << 6) | (byte & 0x3fu);
    }

    return { static_cast<juce::juce_wchar> (value), count + 1 };
}

/** True when every byte above 0x7F stands in a lead byte's sequence of
    continuation bytes, whether or not the sequence is a character. */
bool shapedAsUtf8 (const uint8_t* bytes, size_t size) noexcept
{
    for (size_t at = 0; at < size;)
    {
        const auto lead = bytes[at++];

        if (lead < 0x80)
            continue;

        const auto count = lead >= 0xf0   ? (lead <= 0xf7 ? 3 : -1)
                           : lead >= 0xe0 ? 2
                           : lead >= 0xc0 ? 1
                                          : -1;

        if (count < 0 || size - at < static_cast<size_t> (count))
            return false;

        for (auto i = 0; i < count; ++i)
            if ((bytes[at++] & 0xc0) != 0x80)
                return false;
    }

    return true;
}

/** Windows-1252's characters for 0x80 to 0x9F; its five unassigned bytes
    stand for themselves, as WHATWG maps them. */
constexpr juce::juce_wchar windows1252High[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
    0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178
};

/** Code points gathered as UTF-8, ending at the first NUL. */
class Utf8Builder
{
public:
    explicit Utf8Builder (size_t expectedBytes) { utf8.reserve (expectedBytes); }

    /** False once a NUL has ended the text. */
    bool add (juce::juce_wchar c)
    {
        if (c == 0)
            return false;

        char encoded[4];
        const auto n = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        juce::CharPointer_UTF8 writer (encoded);
        writer.write (c);
        utf8.append (encoded, n);
        return true;
    }

    juce::String text() const { return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())); }

private:
    std::string utf8;
};

juce::String fromUtf16 (const uint8_t* bytes, size_t size, bool bigEndian)
{
    Utf8Builder text (size * 3 / 2);
    const auto unitAt = [&] (size_t at) {
        return bigEndian ? static_cast<juce::juce_wchar> ((bytes[at] << 8) | bytes[at + 1])
                         : static_cast<juce::juce_wchar> (bytes[at] | (bytes[at + 1] << 8));
    };

    // An odd byte at the end is no character and is left out.
    for (size_t at = 0; at + 1 < size; at += 2)
    {
        auto c = unitAt (at);

        if (c >= 0xd800 && c <= 0xdbff && at + 3 < size)
        {
            const auto low = unitAt (at + 2);

            if (low >= 0xdc00 && low <= 0xdfff)
            {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                at += 2;
            }
        }

        if (c >= 0xd800 && c <= 0xdfff)
            c = replacement;

        if (! text.add (c))
            break;
    }

    return text.text();
}

juce::String fromUtf8 (const uint8_t* bytes, size_t size)
{
    if (isWellFormedUtf8 (bytes, size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), static_cast<int> (size));

    Utf8Builder text (size + 8);

    for (size_t at = 0; at < size;)
    {
        const auto decoded = decodeUtf8At (bytes, size, at);
        at += decoded.length;

        if (! text.add (decoded.codePoint))
            break;
    }

    return text.text();
}

juce::String fromWindows1252 (const uint8_t* bytes, size_t size)
{
    Utf8Builder text (size * 2);

    for (size_t at = 0; at < size; ++at)
    {
        const auto byte = bytes[at];
        const auto c = byte >= 0x80 && byte < 0xa0 ? windows1252High[byte - 0x80] : static_cast<juce::juce_wchar> (byte);

        if (! text.add (c))
            break;
    }

    return text.text();
}
} // namespace

juce::String textFromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size >= static_cast<size_t> (std::numeric_limits<int>::max()))
        return {};

    const auto* bytes = static_cast<const uint8_t*> (data);

    if (size >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
        return fromUtf16 (bytes + 2, size - 2, bytes[0] == 0xfe);

    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        return fromUtf8 (bytes + 3, size - 3);

    if (shapedAsUtf8 (bytes, size))
        return fromUtf8 (bytes, size);

    return fromWindows1252 (bytes, size);
}

juce::String textFromBytes (const char* nulTerminated)
{
    return nulTerminated == nullptr ? juce::String() : textFromBytes (nulTerminated, std::strlen (nulTerminated));
}

juce::String environmentText (const char* name)
{
    return textFromBytes (std::getenv (name));
}

bool isWellFormedUtf8 (const void* data, size_t size) noexcept
{
    if (data == nullptr)
        return size == 0;

    const auto* bytes = static_cast<const uint8_t*> (data);

    for (size_t at = 0; at < size;)
    {
        const auto decoded = decodeUtf8At (bytes, size, at);

        if (decoded.codePoint == 0 || ! decoded.isCharacter)
            return false;

        at += decoded.length;
    }

    return true;
}

} // namespace zavrin
