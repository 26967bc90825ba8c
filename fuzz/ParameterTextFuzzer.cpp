// The parameters' texts, as hosts use them: text typed into a host's generic
// editor (or the window's field for an exact value) turned into a value, and
// any normalised value a host may pass (NaN, infinities and values outside 0
// to 1 included) turned into text.
//
// An input is four bytes of a float's bit pattern, then the text. For every
// parameter: the value read from the text is finite and inside 0 to 1, by the
// host's reading and by the window's when it takes the text at all; the text
// of the float, and of the value just read, holds no "nan" or "inf", and
// reads back as a finite value inside 0 to 1.

#include "KasmoEchoProcessor.h"
#include "TypedValue.h"
#include "fuzz/FuzzSupport.h"
#include "zavrin/TextFromBytes.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using fuzzsupport::check;

namespace
{
struct Harness
{
    const juce::ScopedJuceInitialiser_GUI juce;
    KasmoEchoProcessor processor;
};

Harness* harness = nullptr;

/** The longest text a host asks for; VST3 hosts pass 128 characters. */
constexpr int maximumLength = 128;

void checkValue (const juce::AudioProcessorParameter& p, float value, const juce::String& from)
{
    check (std::isfinite (value) && value >= 0.0f && value <= 1.0f,
           p.getName (64) + ": " + from + " reads as " + juce::String (value));
}

void checkText (const juce::AudioProcessorParameter& p, float normalised)
{
    const auto text = p.getText (normalised, maximumLength);
    const auto from = "the text of " + juce::String (normalised) + ", " + text.quoted() + ",";

    check (! text.containsIgnoreCase ("nan") && ! text.containsIgnoreCase ("inf"), p.getName (64) + ": " + from + " is not a number");
    checkValue (p, p.getValueForText (text), from);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Lives until the process ends; libFuzzer leaves by exit().
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    float normalised = 0.5f;

    if (size >= sizeof (float))
    {
        std::memcpy (&normalised, data, sizeof (float));
        data += sizeof (float);
        size -= sizeof (float);
    }

    const auto text = zavrin::textFromBytes (data, size);

    for (auto* p : harness->processor.getParameters())
    {
        const auto value = p->getValueForText (text);
        checkValue (*p, value, "the text " + text.quoted());
        checkText (*p, value);

        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
            if (const auto typed = TypedValue::read (*ranged, text))
                checkValue (*p, *typed, "the text typed into the window " + text.quoted());

        checkText (*p, normalised);
    }

    return 0;
}
