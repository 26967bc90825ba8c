// Saved states from anywhere: old projects, other machines, other tools, a
// corrupted disk. Each input is handed to setStateInformation twice: as the
// block itself, and as the XML text inside the framework's binary container,
// so that mutations reach the XML reader and the loader behind it. The block
// is also read as a user's preset file is, without loading it.
//
// A block that is refused leaves every parameter as it was. A block that is
// accepted leaves every parameter finite and inside its range, saves and
// loads again as itself, never nests deeper than a state can, and the next
// block of audio is finite. The loads run on a thread with a secondary
// thread's stack, where hosts load states.

#include "KasmoEchoProcessor.h"
#include "fuzz/FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <vector>

using fuzzsupport::check;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 64;

/** The deepest a state's tree can be: the root and the elements it holds, with room to spare. */
constexpr int deepestState = 8;

struct Harness
{
    Harness()
    {
        processor.prepareToPlay (sampleRate, blockSize);
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    KasmoEchoProcessor processor;
};

Harness* harness = nullptr;

juce::String nameOf (const juce::AudioProcessorParameter& p)
{
    return p.getName (64);
}

/** Puts every parameter at a value away from its default, the same one
    before every load, so that a change made by a refused block shows. The
    older design's switch stays on, as every load leaves it: switched off, it
    marks a block of the older design, which the next load converts. */
void setKnownValues (KasmoEchoProcessor& processor)
{
    const auto& params = processor.getParameters();

    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        const auto& range = p->getNormalisableRange();
        const auto position = p->getParameterID() == "warmdry" ? 1.0f : (i % 2 == 0 ? 0.8f : 0.3f);
        const auto natural = range.snapToLegalValue (range.convertFrom0to1 (position));
        p->setValueNotifyingHost (p->convertTo0to1 (natural));
    }
}

struct Snapshot
{
    std::vector<float> normalised, raw;
};

Snapshot snapshot (KasmoEchoProcessor& processor)
{
    Snapshot s;

    for (auto* param : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (param);
        s.normalised.push_back (p->getValue());
        s.raw.push_back (processor.apvts.getRawParameterValue (p->getParameterID())->load());
    }

    return s;
}

/** How far a value may move on a trip through a saved block, as a part of its
    range. The framework keeps a parameter as its normalised position and
    computes the skewed ranges in single precision, so a value saved and loaded
    again may come back a few units in the last place away (about 1e-4 ms at
    375 ms). Refused blocks must change nothing at all. */
constexpr float roundTripTolerance = 1.0e-6f;

void checkUnchanged (KasmoEchoProcessor& processor, const Snapshot& before, const char* what, float tolerance = 0.0f)
{
    const auto now = snapshot (processor);
    const auto& params = processor.getParameters();

    for (int i = 0; i < params.size(); ++i)
    {
        const auto at = static_cast<size_t> (i);
        const auto& range = dynamic_cast<juce::RangedAudioParameter*> (params[i])->getNormalisableRange();
        const auto allowed = tolerance * (range.end - range.start);
        check (std::abs (now.normalised[at] - before.normalised[at]) <= tolerance && std::abs (now.raw[at] - before.raw[at]) <= allowed,
               juce::String (what) + ": " + nameOf (*params[i]) + " changed from " + juce::String (before.raw[at], 9)
                   + " to " + juce::String (now.raw[at], 9));
    }
}

void checkInRange (KasmoEchoProcessor& processor, const char* what)
{
    for (auto* param : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto& range = p->getNormalisableRange();
        const auto normalised = p->getValue();
        const auto raw = processor.apvts.getRawParameterValue (p->getParameterID())->load();

        check (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
               juce::String (what) + ": " + nameOf (*p) + " at normalised " + juce::String (normalised));
        check (std::isfinite (raw) && raw >= range.start && raw <= range.end,
               juce::String (what) + ": " + nameOf (*p) + " at " + juce::String (raw));
    }
}

int depthOf (const juce::ValueTree& tree)
{
    auto deepest = 0;

    for (const auto& child : tree)
        deepest = juce::jmax (deepest, depthOf (child));

    return deepest + 1;
}

void checkAudioIsFinite (KasmoEchoProcessor& processor, const char* what)
{
    // From a fresh preparation, so that a failure replays from the input alone.
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            check (std::isfinite (buffer.getSample (ch, i)), juce::String (what) + ": output sample " + juce::String (i) + " is not finite");
}

void loadAndCheck (KasmoEchoProcessor& processor, const void* data, size_t size, const char* what)
{
    setKnownValues (processor);
    const auto before = snapshot (processor);
    const auto treeBefore = processor.apvts.state;

    fuzzsupport::runWithStack (fuzzsupport::secondaryThreadStackBytes,
                               [&] { processor.setStateInformation (data, static_cast<int> (size)); });

    if (processor.apvts.state == treeBefore)
    {
        checkUnchanged (processor, before, what);
        return;
    }

    checkInRange (processor, what);
    check (depthOf (processor.apvts.state) <= deepestState,
           juce::String (what) + ": accepted a tree " + juce::String (depthOf (processor.apvts.state)) + " levels deep");

    // What was accepted saves and loads again as itself.
    const auto loaded = snapshot (processor);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    setKnownValues (processor);
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    checkUnchanged (processor, loaded, "saved again and reloaded", roundTripTolerance);

    checkAudioIsFinite (processor, what);
}

/** The bytes as the XML text of a block: magic number, length, text, zero byte. */
juce::MemoryBlock inContainer (const uint8_t* data, size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (size));
    out.write (data, size);
    out.writeByte (0);
    return out.getMemoryBlock();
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
    auto& processor = harness->processor;

    loadAndCheck (processor, data, size, "block");

    // A user's preset file goes through the same reader, read without loading.
    const auto values = processor.valuesInState (data, size);
    check (! values.has_value() || values->size() == static_cast<size_t> (processor.getParameters().size()), "a preset's values, one per parameter");

    const auto block = inContainer (data, size);
    loadAndCheck (processor, block.getData(), block.getSize(), "text in a block");
    return 0;
}
