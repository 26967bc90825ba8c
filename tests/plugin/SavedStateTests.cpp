#include "KasmoEchoProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr juce::uint32 magic = 0x21324356;

/** A block in the framework's binary XML container, with a length field of
    our choosing so that broken containers can be built too. */
juce::MemoryBlock containerOfBytes (const void* text, size_t textBytes, int storedLength = -1)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (storedLength < 0 ? (int) textBytes : storedLength);
    out.write (text, textBytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock containerFor (const juce::String& xmlText, int storedLength = -1)
{
    const auto text = xmlText.toUTF8();
    return containerOfBytes (text.getAddress(), std::strlen (text.getAddress()), storedLength);
}

/** Raw bytes as the text of a block, as the state fuzzer wraps its inputs. */
juce::MemoryBlock containerFor (const juce::MemoryBlock& bytes) { return containerOfBytes (bytes.getData(), bytes.getSize()); }

juce::String document (const juce::String& params, const juce::String& root = "KasmoEcho")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + params + "</" + root + ">";
}

/** Elements of an unknown kind nested the given number of levels deep. */
juce::String nested (int levels)
{
    return juce::String::repeatedString ("<x a=\"/>\">", levels) + juce::String::repeatedString ("</x>", levels);
}

class SavedState : public testing::Test
{
protected:
    void set (KasmoEchoProcessor& p, const char* id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    static float get (KasmoEchoProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

    static juce::String xmlTextOf (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    static void load (KasmoEchoProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    static juce::MemoryBlock save (KasmoEchoProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    KasmoEchoProcessor processor;
};
} // namespace

TEST_F (SavedState, FreshBlockHasTheContainerLayoutAndSortedParams)
{
    juce::MemoryBlock block;
    block.append ("stale bytes that must be replaced", 33);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();
    ASSERT_GT (size, 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) size - 9);
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KasmoEcho><PARAM id=\"character\" value=\"0.0\"/>"))
        << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0);

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        ids.add (child->getStringAttribute ("id"));
    }

    EXPECT_EQ (ids, juce::StringArray ({ "character", "division", "drive", "feedback", "lowcut", "mix", "output",
                                         "pingpong", "sync", "time", "tone", "warmdry", "warmth", "wobble" }));
}

TEST_F (SavedState, RoundTripsIntoAnotherInstance)
{
    KasmoEchoProcessor fresh;
    load (fresh, save (processor));
    for (auto* param : processor.getParameters())
        EXPECT_EQ (param->getValue(), fresh.getParameters()[param->getParameterIndex()]->getValue());

    set (processor, "time", 800.0f);
    set (processor, "character", 3.0f);
    set (processor, "pingpong", 1.0f);
    set (processor, "output", -6.5f);

    KasmoEchoProcessor restored;
    load (restored, save (processor));
    EXPECT_NEAR (get (restored, "time"), 800.0f, 0.01f);
    EXPECT_EQ (get (restored, "character"), 3.0f);
    EXPECT_EQ (get (restored, "pingpong"), 1.0f);
    EXPECT_NEAR (get (restored, "output"), -6.5f, 1.0e-5f);
}

TEST_F (SavedState, RootTagIsMatchedIgnoringCase)
{
    load (processor, containerFor (document ("<PARAM id=\"mix\" value=\"0.8\"/>", "kasmoecho")));
    EXPECT_FLOAT_EQ (get (processor, "mix"), 0.8f);
}

TEST_F (SavedState, UnacceptableBlocksChangeNothing)
{
    set (processor, "mix", 0.9f);
    const auto before = save (processor);
    const auto good = containerFor (document ("<PARAM id=\"mix\" value=\"0.1\"/>"));

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    const auto validText = document ("<PARAM id=\"mix\" value=\"0.1\"/>");
    auto negativeLength = containerFor (validText);
    static_cast<juce::uint8*> (negativeLength.getData())[7] = 0x80; // the length field's sign bit

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "another plug-in's root", containerFor (document ("<PARAM id=\"mix\" value=\"0.1\"/>", "OtherEcho")) },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "stored length 0", containerFor (validText, 0) },
        { "negative stored length", negativeLength },
        { "empty text", containerFor ("", 10) },
        { "not XML", containerFor ("this is not xml at all") },
        { "broken XML", containerFor ("<?xml version=\"1.0\"?> <KasmoEcho><PARAM id=\"mix\" value=\"0.1\"") },
        // The framework's XML parser recurses once per level: this would overflow the host's stack.
        { "150 KB of nested elements", containerFor (juce::String::repeatedString ("<a>", 50000)) },
        { "a state nested nine deep", containerFor (document ("<PARAM id=\"mix\" value=\"0.1\">" + nested (7) + "</PARAM>")) },
        { "a valid state padded beyond 1 MiB", containerFor (document ("<PARAM id=\"mix\" value=\"0.1\"/>" + juce::String::repeatedString (" ", 1024 * 1024))) },
    };

    for (const auto& [what, block] : cases)
    {
        load (processor, block);
        EXPECT_FLOAT_EQ (get (processor, "mix"), 0.9f) << what;
        EXPECT_EQ (save (processor), before) << what;
    }

    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (save (processor), before);
}

TEST_F (SavedState, OlderBlocksWithDryDriveSwitchedOffAreConverted)
{
    struct Case
    {
        const char* what;
        const char* params;
        float driveBefore;
        float expectedDrive;
        float expectedWarmDry;
    };

    const Case cases[] = {
        { "switch off", R"(<PARAM id="warmdry" value="0.0"/><PARAM id="drive" value="0.6"/>)", 0.2f, 0.0f, 1.0f },
        { "switch on", R"(<PARAM id="warmdry" value="1.0"/><PARAM id="drive" value="0.6"/>)", 0.2f, 0.6f, 1.0f },
        { "switch off, no drive element", R"(<PARAM id="warmdry" value="0.0"/>)", 0.2f, 0.2f, 1.0f },
        { "switch without a value", R"(<PARAM id="warmdry"/><PARAM id="drive" value="0.6"/>)", 0.2f, 0.0f, 1.0f },
        { "switch with a non-numeric value", R"(<PARAM id="warmdry" value="off"/><PARAM id="drive" value="0.6"/>)", 0.2f, 0.0f, 1.0f },
        { "no switch at all", R"(<PARAM id="drive" value="0.6"/>)", 0.2f, 0.6f, 0.0f },
    };

    for (const auto& c : cases)
    {
        KasmoEchoProcessor p;
        set (p, "drive", c.driveBefore);
        set (p, "warmdry", 0.0f);
        load (p, containerFor (document (c.params)));
        EXPECT_NEAR (get (p, "drive"), c.expectedDrive, 1.0e-6f) << c.what;
        EXPECT_EQ (get (p, "warmdry"), c.expectedWarmDry) << c.what;
    }
}

TEST_F (SavedState, ConversionHappensOnceAndSurvivesASecondSave)
{
    load (processor, containerFor (document (R"(<PARAM id="warmdry" value="0.0"/><PARAM id="drive" value="0.6"/>)")));
    EXPECT_EQ (get (processor, "drive"), 0.0f);

    // Turned up after the conversion: a second load must not convert again.
    set (processor, "drive", 0.3f);
    KasmoEchoProcessor second;
    load (second, save (processor));
    EXPECT_NEAR (get (second, "drive"), 0.3f, 1.0e-6f);
    EXPECT_EQ (get (second, "warmdry"), 1.0f);

    // The loaded tree keeps the block's element order, with missing params after it in ID order.
    const auto text = xmlTextOf (save (second));
    EXPECT_TRUE (text.contains (R"(<KasmoEcho><PARAM id="warmdry" value="1.0"/><PARAM id="drive" value="0.300000011920929"/><PARAM id="character")"))
        << text;
}

TEST_F (SavedState, MissingParamsKeepTheirValuesAndOnlyParametersAreKept)
{
    set (processor, "wobble", 0.7f);
    load (processor, containerFor (document (R"(<PARAM id="mix" value="0.5" colour="red"/><PARAM id="future" value="3"/>)"
                                             R"(<OTHER id="tone" value="2000"><PARAM id="time" value="50"/></OTHER>)",
                                             "kasmoecho")));
    EXPECT_FLOAT_EQ (get (processor, "wobble"), 0.7f);
    EXPECT_FLOAT_EQ (get (processor, "mix"), 0.5f);
    EXPECT_FLOAT_EQ (get (processor, "tone"), 2000.0f);
    EXPECT_NEAR (get (processor, "time"), 375.0f, 0.01f);

    // What changes nothing is not written back: the next save holds one
    // plain element per parameter, in the block's order, then the others.
    const auto text = xmlTextOf (save (processor));
    EXPECT_TRUE (text.contains (R"(<KasmoEcho><PARAM id="mix" value="0.5"/><PARAM id="tone" value="1999.99)")) << text;
    EXPECT_TRUE (text.contains (R"("/><PARAM id="character" value="0.0"/><PARAM id="division")")) << text;
    for (const auto* gone : { "future", "colour", "OTHER", "kasmoecho" })
        EXPECT_FALSE (text.contains (gone)) << gone;

    // Values outside a range are clamped to it.
    load (processor, containerFor (document (R"(<PARAM id="feedback" value="7"/><PARAM id="time" value="-3"/>)")));
    EXPECT_FLOAT_EQ (get (processor, "feedback"), 1.1f);
    EXPECT_FLOAT_EQ (get (processor, "time"), 10.0f);
}

TEST_F (SavedState, EveryAcceptedBlockSavesAsOneThatLoadsAgainToTheSameValues)
{
    // Blocks the fuzzer found: accepted, they were written back with their
    // stray elements and attributes, and that block loaded to other values
    // (the time moved from 375 ms to 1188 ms) or was refused.
    const auto seeds = juce::File (KASMO_SOURCE_DIR).getChildFile ("fuzz/seeds/state");
    juce::MemoryBlock raw, inBlock;
    ASSERT_TRUE (seeds.getChildFile ("reload-changes-time.xml").loadFileAsData (raw));
    ASSERT_TRUE (seeds.getChildFile ("saved-then-refused.state").loadFileAsData (inBlock));

    // Both hold an overlong letter in an element's name, which no state
    // may hold any longer: the letter it stands for takes its place.
    for (auto* bytes : { &raw, &inBlock })
    {
        auto* data = static_cast<char*> (bytes->getData());
        std::replace (data, data + bytes->getSize(), '\xc1', 'A');
        std::replace (data, data + bytes->getSize(), '\xb2', 'M');
    }

    for (const auto& [what, block] : { std::pair { "the text in a block", containerFor (raw) },
                                       std::pair { "the saved block", inBlock } })
    {
        SCOPED_TRACE (what);
        KasmoEchoProcessor first;
        set (first, "time", 900.0f);
        load (first, block);
        ASSERT_NE (get (first, "time"), 900.0f) << "the block is accepted";

        const auto saved = save (first);
        KasmoEchoProcessor second;
        set (second, "time", 900.0f);
        load (second, saved);

        for (auto* param : first.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
            EXPECT_NEAR (get (second, id.toRawUTF8()), get (first, id.toRawUTF8()), 1.0e-3f) << id;
        }

        EXPECT_EQ (save (second), saved);
    }
}

TEST_F (SavedState, StoredLengthBeyondTheDataReadsOnlyWhatIsThere)
{
    const auto text = document (R"(<PARAM id="mix" value="0.65"/>)");
    auto whole = containerFor (text, 100000);
    load (processor, whole);
    EXPECT_FLOAT_EQ (get (processor, "mix"), 0.65f);

    // The same block cut inside the XML loads nothing.
    const juce::MemoryBlock cut (whole.getData(), whole.getSize() - 20);
    set (processor, "mix", 0.2f);
    load (processor, cut);
    EXPECT_FLOAT_EQ (get (processor, "mix"), 0.2f);
}

TEST_F (SavedState, NestingWithinTheLimitStillLoads)
{
    // Unknown elements are kept, also nested ones, up to eight levels in all
    // (a quoted "/>" in an attribute closes nothing); comments and CDATA
    // sections hold no elements.
    load (processor, containerFor (document ("<PARAM id=\"mix\" value=\"0.1\">" + nested (6) + "</PARAM>"
                                                                                               "<!-- <a><a><a><a><a><a><a><a><a> --><![CDATA[<a><a><a><a><a><a><a><a><a>]]>")));
    EXPECT_FLOAT_EQ (get (processor, "mix"), 0.1f);
}

TEST_F (SavedState, ExponentsOfAnyLengthReadAsWhatTheyStandFor)
{
    // 1e4294967297 overflowed the framework's reader, which read it as 1e1.
    load (processor, containerFor (document ("<PARAM id=\"time\" value=\"1e4294967297\"/>"
                                             "<PARAM id=\"tone\" value=\"-1e4294967297\"/>"
                                             "<PARAM id=\"warmdry\" value=\"5e-4294967296\"/><PARAM id=\"drive\" value=\"0.5\"/>")));

    EXPECT_FLOAT_EQ (get (processor, "time"), 2000.0f);
    EXPECT_FLOAT_EQ (get (processor, "tone"), 800.0f);
    // Switched off: a block of the older design, converted.
    EXPECT_FLOAT_EQ (get (processor, "drive"), 0.0f);
    EXPECT_FLOAT_EQ (get (processor, "warmdry"), 1.0f);
}

TEST_F (SavedState, ElementsRepeatingAnAttributeAreRefused)
{
    // Not well-formed XML, which the framework's reader takes anyway: it
    // loaded the first "value" but saved the last, so the next session
    // found another sound.
    set (processor, "tone", 2000.0f);
    set (processor, "mix", 0.9f);
    const auto before = save (processor);

    const juce::String repeats[] = {
        "<PARAM id=\"tone\" value=\"6500\" value=\"6.0\"/><PARAM id=\"mix\" value=\"0.1\"/>",
        "<PARAM id=\"mix\" value=\"0.1\"/><PARAM id=\"tone\" id=\"time\" value=\"900\"/>",
        "<PARAM id=\"mix\" value=\"0.1\"/><x><y a=\"1\" b=\"2\" a=\"3\"/></x>",
    };

    for (const auto& params : repeats)
    {
        load (processor, containerFor (document (params)));
        EXPECT_EQ (save (processor), before) << params;
    }

    // The same root attribute twice counts as well.
    load (processor, containerFor ("<KasmoEcho v=\"1\" v=\"2\"><PARAM id=\"mix\" value=\"0.1\"/></KasmoEcho>"));
    EXPECT_EQ (save (processor), before);
}

TEST_F (SavedState, TextThatIsNotUtf8IsRefused)
{
    // The framework walks its XML text by the lengths that UTF-8 lead bytes
    // announce: a lead byte just before the end stepped over the terminating
    // zero and read past the end of the text's buffer ("<F>\xff" was enough).
    const auto block = [] (const std::string& text) {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    const std::string open = "<KasmoEcho><PARAM id=\"mix\" value=\"0.1\"/>";
    const std::string state = open + "</KasmoEcho>";
    std::vector<std::pair<std::string, std::string>> cases { { "the shortest found", "<F>\xff" } };

    // At every length modulo four, so that the end lies on the buffer's end.
    for (const auto* padding : { "", " ", "  ", "   " })
    {
        cases.push_back ({ "a lead byte at the end of an open element", open + padding + "\xff" });
        cases.push_back ({ "a lead byte after the document", state + padding + "\xf0" });
        cases.push_back ({ "a three-byte character cut short", state + padding + "\xe2\x82" });
    }

    cases.push_back ({ "a lead byte inside a value", "<KasmoEcho><PARAM id=\"mix\" value=\"0.1\xc3\"/></KasmoEcho>" });
    cases.push_back ({ "a stray continuation byte", open + "\x80</KasmoEcho>" });
    cases.push_back ({ "bytes that no UTF-8 has", "<?xml ver\xff\xff\xff\xff\xffsion=\"1.0\"?> " + state });

    // Shaped as UTF-8 but no character: the framework's string code counts an
    // overlong NUL as an end in one place and as two bytes in another.
    cases.push_back ({ "an overlong NUL in a value", "<KasmoEcho><PARAM id=\"mix\" value=\"0.1\xc0\x80\"/></KasmoEcho>" });
    cases.push_back ({ "an overlong letter in a name", "<KasmoEcho><PAR\xc1\x81M id=\"mix\" value=\"0.1\"/></KasmoEcho>" });
    cases.push_back ({ "a surrogate", open + "<n t=\"\xed\xa0\x80\"/></KasmoEcho>" });
    cases.push_back ({ "a code point past U+10FFFF", open + "<n t=\"\xf4\x90\x80\x80\"/></KasmoEcho>" });

    for (const auto& [what, text] : cases)
    {
        KasmoEchoProcessor p;
        set (p, "mix", 0.9f);
        const auto before = save (p);
        load (p, block (text));
        EXPECT_EQ (save (p), before) << what;
    }

    // Characters beyond ASCII, written properly, are fine.
    load (processor, block (open + "<note t=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\"/></KasmoEcho>"));
    EXPECT_FLOAT_EQ (get (processor, "mix"), 0.1f);
}

TEST_F (SavedState, ProcessingInstructionsInsideTheDocumentAreRefused)
{
    // The framework's parser skips a processing instruction among an
    // element's contents, then steps back before it to read the text that
    // follows, and skips it again, for ever: loading such a block hung the
    // host. A state has its declaration before the root element and nothing
    // of the kind inside it.
    set (processor, "mix", 0.9f);
    const auto before = save (processor);

    const juce::String cases[] = {
        document ("<PARAM id=\"mix\" value=\"0.1\"/><?xml version=\"1.0\"?> text"),
        document ("<PARAM id=\"mix\" value=\"0.1\"><?pi?>x</PARAM>"),
        document ("text<?pi?> more text<PARAM id=\"mix\" value=\"0.1\"/>"),
        // Where the parser sees content, whatever the quotes around it.
        document ("<PARAM id=\"mix\" value=\"0.1\"/><PARAM id=\"x=\" a\"b<?pi c=\"d<?pi?> e\" f=\"/>text"),
        document ("<PARAM id=\"mix\" value=\"0.1\"/><!-- <?pi?> --> text"),
    };

    for (const auto& text : cases)
    {
        load (processor, containerFor (text));
        EXPECT_EQ (save (processor), before) << text;
    }

    // Before the root element it is fine.
    load (processor, containerFor ("<?xml version=\"1.0\"?><?other?> <KasmoEcho><PARAM id=\"mix\" value=\"0.1\"/></KasmoEcho>"));
    EXPECT_FLOAT_EQ (get (processor, "mix"), 0.1f);
}

TEST_F (SavedState, BlocksNamingAParameterTwiceAreRefused)
{
    // The conversion of older blocks reads the first "warmdry", the framework
    // sets each parameter from its last element: on, then off, loaded with
    // the switch off and Dry Drive kept, and the next load of the block
    // saved from it turned Dry Drive off. Which element counts is anyone's
    // guess: such a block is not one this plug-in writes.
    set (processor, "drive", 0.3f);
    set (processor, "mix", 0.9f);
    const auto before = save (processor);

    const juce::String cases[] = {
        "<PARAM id=\"drive\" value=\"0.6\"/><PARAM id=\"warmdry\" value=\"1\"/><PARAM id=\"warmdry\" value=\"0\"/>",
        "<PARAM id=\"mix\" value=\"0.1\"/><PARAM id=\"drive\" value=\"0.6\"/><PARAM id=\"mix\" value=\"0.2\"/>",
        "<PARAM id=\"mix\" value=\"0.1\"/><other id=\"mix\"/>",
    };

    for (const auto& params : cases)
    {
        load (processor, containerFor (document (params)));
        EXPECT_EQ (save (processor), before) << params;
    }

    // Unknown elements may share an id with each other.
    load (processor, containerFor (document ("<PARAM id=\"mix\" value=\"0.1\"/><x id=\"extra\"/><x id=\"extra\"/>")));
    EXPECT_FLOAT_EQ (get (processor, "mix"), 0.1f);
}

TEST_F (SavedState, ValuesThatAreNotFiniteNeverReachAParameter)
{
    set (processor, "time", 800.0f);
    load (processor, containerFor (document ("<PARAM id=\"feedback\" value=\"nan\"/><PARAM id=\"time\" value=\"-nan\"/>"
                                             "<PARAM id=\"tone\" value=\"inf\"/><PARAM id=\"output\" value=\"-inf\"/>"
                                             "<PARAM id=\"character\" value=\"nan\"/><PARAM id=\"sync\" value=\"inf\"/>")));

    // NaN reads as the default, an infinity as the nearer end of the range.
    EXPECT_FLOAT_EQ (get (processor, "feedback"), 0.4f);
    EXPECT_NEAR (get (processor, "time"), 375.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (get (processor, "tone"), 18000.0f);
    EXPECT_FLOAT_EQ (get (processor, "output"), -24.0f);
    EXPECT_FLOAT_EQ (get (processor, "character"), 0.0f);
    EXPECT_FLOAT_EQ (get (processor, "sync"), 1.0f);

    // Nothing that is not finite is saved again.
    const auto text = xmlTextOf (save (processor));
    EXPECT_FALSE (text.containsIgnoreCase ("nan")) << text;
    EXPECT_FALSE (text.containsIgnoreCase ("inf")) << text;
}
