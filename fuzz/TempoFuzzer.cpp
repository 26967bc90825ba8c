// Tempi from outside: a typed or kept tempo's text, and the tempo fields of
// a JACK transport position, which another program writes.
//
// An input is a text, decoded as every outside text is: a tempo read from it
// is usable and reads back from its own text as itself, rounded. The same
// bytes, as the valid bits and the tempo of a transport position, give no
// tempo or a usable one.

#include "fuzz/FuzzSupport.h"
#include "zavrin/JackTransport.h"
#include "zavrin/Tempo.h"
#include "zavrin/TextFromBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using fuzzsupport::check;
using zavrin::Tempo;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = zavrin::textFromBytes (data, size);

    if (const auto bpm = Tempo::fromText (text))
    {
        check (Tempo::isUsable (*bpm), "an unusable tempo read: " + text.quoted());
        check (Tempo::fromText (Tempo::toText (*bpm)) == Tempo::rounded (*bpm), "a tempo that does not read back: " + text.quoted());
    }

    std::uint32_t valid = 0;
    double bpm = 0.0;
    std::memcpy (&valid, data, std::min (size, sizeof (valid)));
    if (size > sizeof (valid))
        std::memcpy (&bpm, data + sizeof (valid), std::min (size - sizeof (valid), sizeof (bpm)));

    if (const auto tempo = zavrin::JackTransport::tempoFromPosition (valid, bpm))
        check (Tempo::isUsable (*tempo), "an unusable transport tempo taken: " + juce::String (*tempo));

    return 0;
}
