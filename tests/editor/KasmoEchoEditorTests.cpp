#include "EditorAccess.h"
#include "EditorTestSupport.h"

#include "KasmoEchoEditor.h"
#include "KasmoEchoProcessor.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
void setFromHost (KasmoEchoProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** What the audio thread publishes after a chunk that used a delay time. */
void chunkUsed (KasmoEchoProcessor& processor, float delayMs)
{
    processor.currentDelayMs = delayMs;
    ++processor.chunkCount;
}

/** Records every area the editor marks dirty, in its own coordinates. */
struct RepaintRecorder : public juce::CachedComponentImage
{
    explicit RepaintRecorder (std::vector<juce::Rectangle<int>>& log, int& whole)
        : areas (log), wholeRepaints (whole) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeRepaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>>& areas;
    int& wholeRepaints;
};

struct EditorFixture : public ::testing::Test
{
    std::unique_ptr<KasmoEchoEditor> makeEditor()
    {
        auto* created = processor.createEditor();
        auto* editor = dynamic_cast<KasmoEchoEditor*> (created);
        EXPECT_NE (editor, nullptr) << "createEditor makes the plug-in's own window";

        if (editor == nullptr)
            delete created;

        return std::unique_ptr<KasmoEchoEditor> (editor);
    }

    KasmoEchoProcessor processor;
};

juce::Colour background (int y)
{
    return juce::Colour (0xff2e2426).interpolatedWith (juce::Colour (0xff140f10), (static_cast<float> (y) + 0.5f) / 530.0f);
}

juce::Colour over (juce::Colour below, juce::uint32 above)
{
    return below.overlaidWith (juce::Colour (above));
}
} // namespace

TEST_F (EditorFixture, EveryControlSitsInsideTheWindowWithoutOverlapping)
{
    // The exact places are pinned by the picture comparison; this says what
    // any layout must keep.
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EditorAccess access (*editor);

    EXPECT_EQ (editor->getWidth(), 860);
    EXPECT_EQ (editor->getHeight(), 530);
    EXPECT_FALSE (editor->isResizable());

    const auto window = editor->getLocalBounds();
    const char* const labels[] = { "TIME", "TIME", "FEEDBACK", "WARMTH", "MIX", "DRY DRIVE", "TONE", "LOW CUT", "WOBBLE", "OUTPUT" };
    std::vector<juce::Rectangle<int>> taken { access.characterArea().toNearestInt(), access.modeArea().toNearestInt(),
                                              access.timeArea().toNearestInt(), access.lampArea().toNearestInt() };

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (labels[i]);
        auto& knob = access.knob (i);
        EXPECT_EQ (knob.getLabel(), labels[i]);
        EXPECT_EQ (knob.getParentComponent(), &editor->getView());
        EXPECT_TRUE (window.contains (knob.getBounds()));
        EXPECT_TRUE (knob.getLocalBounds().contains (knob.slider.getBounds()));

        // The time and division knobs share one place, shown one at a time.
        if (i == 1)
        {
            EXPECT_EQ (knob.getBounds(), access.knob (0).getBounds());
            continue;
        }

        for (const auto& other : taken)
            EXPECT_FALSE (knob.getBounds().intersects (other)) << knob.getBounds().toString() << " and " << other.toString();

        taken.push_back (knob.getBounds());
    }

    EXPECT_TRUE (access.characterArea().toNearestInt().contains (access.characterSwitch().getBounds()));
    EXPECT_TRUE (access.modeArea().toNearestInt().contains (access.syncButton().getBounds()));
    EXPECT_TRUE (access.modeArea().toNearestInt().contains (access.pingPongButton().getBounds()));
    EXPECT_FALSE (access.syncButton().getBounds().intersects (access.pingPongButton().getBounds()));
    EXPECT_TRUE (window.contains (access.versionTag().getBounds()));
    EXPECT_TRUE (access.versionTag().isVisible());
    EXPECT_EQ (access.versionTag().getText(), "v0.5.2");

    EXPECT_EQ (access.characterSwitch().names, juce::StringArray ("Tube", "Tape", "Iron", "BBD"));
    EXPECT_EQ (access.characterSwitch().getTooltip(), "Character: click a name, or drag the switch");
    EXPECT_TRUE (access.knob (5).slider.getTooltip().startsWith ("Dry Drive: saturates the dry signal only"));
    EXPECT_TRUE (access.syncButton().getClickingTogglesState());
    EXPECT_TRUE (access.pingPongButton().getClickingTogglesState());
    EXPECT_EQ (&editor->getLookAndFeel(), &access.knob (0).getLookAndFeel());
    EXPECT_NE (dynamic_cast<KasmoLookAndFeel*> (&editor->getLookAndFeel()), nullptr);
}

TEST_F (EditorFixture, ReadOutTexts)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EditorAccess access (*editor);

    // Complete before the first tick, and before any chunk: the default time.
    EXPECT_EQ (access.timeText(), "375 ms");

    struct Case
    {
        float ms;
        const char* text;
    };

    const Case cases[] = {
        { 375.0f, "375 ms" }, { 10.0f, "10 ms" }, { 999.4f, "999 ms" }, { 999.5f, "1000 ms" }, { 1000.0f, "1.00 s" }, { 1500.0f, "1.50 s" }, { 2000.0f, "2.00 s" }, { 1234.5f, "1.23 s" }, { 2.5f, "2 ms" }, { 3.5f, "4 ms" }, // halves to even
    };

    for (const auto& c : cases)
    {
        chunkUsed (processor, c.ms);
        editor->getView().timerCallback();
        EXPECT_EQ (access.timeText(), c.text) << c.ms;
    }

    // With sync on: the division's name, three spaces, then the time.
    setFromHost (processor, "sync", 1.0f);
    setFromHost (processor, "division", 5.0f);
    chunkUsed (processor, 375.0f);
    editor->getView().timerCallback();
    EXPECT_EQ (access.timeText(), "1/8   375 ms");

    setFromHost (processor, "division", 13.0f);
    chunkUsed (processor, 2000.0f);
    editor->getView().timerCallback();
    EXPECT_EQ (access.timeText(), "1/1   2.00 s");
}

// With no chunk running, the read-out works out the time the loop would use
// from the parameters as they are and the last tempo the host gave.
struct ReadOutFixture : public EditorFixture
{
    ReadOutFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        processor.setPlayHead (&playHead);
    }

    ~ReadOutFixture() override { processor.setPlayHead (nullptr); }

    void runOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    juce::String readOutAfterTick (KasmoEchoEditor& editor)
    {
        editor.getView().timerCallback();
        return EditorAccess (editor).timeText();
    }

    enginetest::TestPlayHead playHead;
};

TEST_F (ReadOutFixture, AfterAStateLoadWithNoBlockProcessed)
{
    KasmoEchoProcessor saved;
    enginetest::setParam (saved, "time", 449.0f);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    // A session reopened: the state comes before the window and any block.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (EditorAccess (*editor).timeText(), "449 ms");

    // Blocks ran at the default time, then the host stopped and loaded the
    // state again into a window already open.
    enginetest::setParam (processor, "time", 375.0f);
    runOneBlock();
    EXPECT_EQ (readOutAfterTick (*editor), "375 ms");
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (readOutAfterTick (*editor), "449 ms");
}

TEST_F (ReadOutFixture, AfterADivisionChangeWithProcessingStopped)
{
    enginetest::setParam (processor, "sync", 1.0f);
    enginetest::setParam (processor, "division", 9.0f); // 1/4D

    // No tempo from any host yet: 120 BPM.
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (EditorAccess (*editor).timeText(), "1/4D   750 ms");

    playHead.bpm = 100.0;
    runOneBlock();
    EXPECT_EQ (readOutAfterTick (*editor), "1/4D   900 ms");

    // The host stops (or deactivates the plug-in); the division, then Sync
    // itself, change meanwhile. The last tempo the host gave still counts.
    processor.releaseResources();
    enginetest::setParam (processor, "division", 7.0f); // 1/4T
    EXPECT_EQ (readOutAfterTick (*editor), "1/4T   400 ms");
    enginetest::setParam (processor, "sync", 0.0f);
    enginetest::setParam (processor, "time", 1200.0f);
    EXPECT_EQ (readOutAfterTick (*editor), "1.20 s");

    // A tempo that a host tells between blocks is followed too.
    enginetest::setParam (processor, "sync", 1.0f);
    enginetest::setParam (processor, "division", 8.0f); // 1/4
    processor.hostTempoChanged (90.0);
    EXPECT_EQ (readOutAfterTick (*editor), "1/4   667 ms");
    processor.hostTempoChanged (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (readOutAfterTick (*editor), "1/4   667 ms");
}

TEST_F (ReadOutFixture, WhileChunksRunItShowsWhatTheLastOneUsed)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);

    enginetest::setParam (processor, "time", 500.0f);
    runOneBlock();
    enginetest::setParam (processor, "time", 800.0f);

    // A chunk ran since the last tick: its time, as the echoes have it...
    EXPECT_EQ (readOutAfterTick (*editor), "500 ms");
    // ...and none since: the time the next chunk will take.
    EXPECT_EQ (readOutAfterTick (*editor), "800 ms");
}

TEST_F (EditorFixture, SyncSwapsTheTimeAndDivisionKnobs)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EditorAccess access (*editor);

    EXPECT_TRUE (access.timeKnob().isVisible());
    EXPECT_FALSE (access.divisionKnob().isVisible());

    // Host automation reaches the button through its attachment, the knobs at the next tick.
    setFromHost (processor, "sync", 1.0f);
    EXPECT_TRUE (access.syncButton().getToggleState());
    editor->getView().timerCallback();
    EXPECT_FALSE (access.timeKnob().isVisible());
    EXPECT_TRUE (access.divisionKnob().isVisible());
    EXPECT_EQ (access.divisionKnob().getLabel(), "TIME");

    // Toggling the button changes the parameter.
    access.syncButton().setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("sync")->load(), 0.0f);
    editor->getView().timerCallback();
    EXPECT_TRUE (access.timeKnob().isVisible());
    EXPECT_FALSE (access.divisionKnob().isVisible());

    setFromHost (processor, "pingpong", 1.0f);
    EXPECT_TRUE (access.pingPongButton().getToggleState());
}

TEST_F (EditorFixture, CharacterSwitchFollowsTheParameterAndSetsItInOneGesture)
{
    setFromHost (processor, "character", 3.0f);
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EditorAccess access (*editor);
    auto& selector = access.characterSwitch();

    EXPECT_EQ (selector.selected, 3);

    setFromHost (processor, "character", 1.0f);
    editor->getView().timerCallback();
    EXPECT_EQ (selector.selected, 1);

    struct GestureCounter : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }

        std::vector<int> changes, begins, ends;
    } counter;

    processor.addListener (&counter);
    const auto iron = selector.getNameSlot (2).box.getCentre();
    selector.mouseDown (editortest::mouseAt (selector, iron));
    processor.removeListener (&counter);

    const auto characterIndex = processor.apvts.getParameter ("character")->getParameterIndex();
    EXPECT_EQ (counter.begins, std::vector<int> { characterIndex });
    EXPECT_EQ (counter.changes, std::vector<int> { characterIndex });
    EXPECT_EQ (counter.ends, std::vector<int> { characterIndex });
    EXPECT_EQ (processor.apvts.getRawParameterValue ("character")->load(), 2.0f);

    // The highlight moves only with the timer.
    EXPECT_EQ (selector.selected, 1);
    editor->getView().timerCallback();
    EXPECT_EQ (selector.selected, 2);
}

TEST_F (EditorFixture, LampStartsAtItsTargetThenSmooths)
{
    struct Case
    {
        float warmth, drive, echoLevel, warmGlow, driveGlow;
    };

    // Target: value^0.8 × (0.88 + 0.24 × echo level), clamped to 1.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 1.0f, 0.0f, 0.0f, 0.88f, 0.0f },
        { 1.0f, 1.0f, 0.5f, 1.0f, 1.0f },
        { 1.0f, 1.0f, 0.25f, 0.94f, 0.94f },
        { 0.5f, 0.25f, 0.0f, std::pow (0.5f, 0.8f) * 0.88f, std::pow (0.25f, 0.8f) * 0.88f },
    };

    for (const auto& c : cases)
    {
        setFromHost (processor, "warmth", c.warmth);
        setFromHost (processor, "drive", c.drive);
        processor.echoLevel = c.echoLevel;

        // No fade-in when the window opens, nor when it opens again.
        for (int opening = 0; opening < 2; ++opening)
        {
            auto editor = makeEditor();
            ASSERT_NE (editor, nullptr);
            EditorAccess access (*editor);
            EXPECT_NEAR (access.warmGlow(), c.warmGlow, 1.0e-5f) << c.warmth << " " << c.drive;
            EXPECT_NEAR (access.driveGlow(), c.driveGlow, 1.0e-5f) << c.warmth << " " << c.drive;
        }
    }

    // Each tick closes 30 % of the distance to the target.
    setFromHost (processor, "warmth", 1.0f);
    setFromHost (processor, "drive", 0.0f);
    processor.echoLevel = 0.0f;
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EditorAccess access (*editor);

    setFromHost (processor, "warmth", 0.0f);
    setFromHost (processor, "drive", 1.0f);
    editor->getView().timerCallback();
    EXPECT_NEAR (access.warmGlow(), 0.88f * 0.7f, 1.0e-5f);
    EXPECT_NEAR (access.driveGlow(), 0.88f * 0.3f, 1.0e-5f);

    for (int tick = 0; tick < 60; ++tick)
        editor->getView().timerCallback();

    EXPECT_NEAR (access.warmGlow(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (access.driveGlow(), 0.88f, 1.0e-4f);
}

TEST_F (EditorFixture, TimerRepaintsOnlyTheAreasThatChanged)
{
    setFromHost (processor, "warmth", 0.0f);
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EditorAccess access (*editor);
    editor->setVisible (true);

    std::vector<juce::Rectangle<int>> areas;
    int wholeRepaints = 0;
    editor->getView().setCachedComponentImage (new RepaintRecorder (areas, wholeRepaints));
    wholeRepaints = 0; // installing the recorder repaints once

    // A host running the plug-in: a chunk before every tick.
    auto runningMs = 375.0f;
    const auto tick = [&] {
        areas.clear();
        chunkUsed (processor, runningMs);
        editor->getView().timerCallback();
        return areas;
    };

    const auto grown = [] (juce::Rectangle<float> r, int margin) { return r.toNearestInt().expanded (margin); };
    const auto allWithin = [] (const std::vector<juce::Rectangle<int>>& list, juce::Rectangle<int> limit) {
        return ! list.empty() && std::all_of (list.begin(), list.end(), [limit] (auto r) { return limit.contains (r); });
    };

    // Steady settings: nothing at all.
    EXPECT_TRUE (tick().empty());

    runningMs = 1200.0f;
    EXPECT_EQ (tick(), std::vector<juce::Rectangle<int>> { grown (access.timeArea(), 8) });

    setFromHost (processor, "character", 2.0f);
    EXPECT_TRUE (allWithin (tick(), grown (access.characterArea(), 2)));

    setFromHost (processor, "warmth", 1.0f);
    EXPECT_EQ (tick(), std::vector<juce::Rectangle<int>> { grown (access.lampArea(), 4) });

    // The lamp keeps repainting while it settles, then stops.
    for (int i = 0; i < 40; ++i)
        tick();
    EXPECT_TRUE (tick().empty());

    // Sync swaps two knobs and repaints the mode panel, never the whole window.
    setFromHost (processor, "sync", 1.0f);
    areas.clear();
    editor->getView().timerCallback();
    for (const auto& area : areas)
        EXPECT_NE (area, editor->getLocalBounds());

    EXPECT_EQ (wholeRepaints, 0);
    editor->getView().setCachedComponentImage (nullptr);
}

TEST_F (EditorFixture, RenderedWindowHasTheDesignedColours)
{
    setFromHost (processor, "warmth", 0.0f);
    setFromHost (processor, "drive", 0.0f);
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 860);
    ASSERT_EQ (image.getHeight(), 530);

    // Background: the vertical gradient, top and bottom.
    editortest::expectPixel (image, 300, 0, background (0), 2);
    editortest::expectPixel (image, 430, 529, background (529), 2);
    editortest::expectPixel (image, 300, 200, background (200), 2);

    // Header line: exactly the row y = 84.
    editortest::expectPixel (image, 300, 84, over (background (84), 0x59e8a07e));
    editortest::expectPixel (image, 300, 83, background (83), 2);
    editortest::expectPixel (image, 300, 85, background (85), 2);

    // Read-out box: the dark fill inside, the outline on its top edge.
    const auto boxFill = over (background (47), 0x5c000000);
    editortest::expectPixel (image, 496, 47, boxFill);
    editortest::expectPixel (image, 556, 28, over (over (background (28), 0x5c000000), 0x42e8a07e));
    editortest::expectPixel (image, 556, 27, background (27), 2);

    // Row divider and footer divider.
    editortest::expectPixel (image, 300, 300, over (background (300), 0x2ce8a07e));
    editortest::expectPixel (image, 300, 299, background (299), 2);
    editortest::expectPixel (image, 430, 496, over (background (496), 0x35e8a07e));
    editortest::expectPixel (image, 430, 497, background (497), 2);

    // Lamp at rest: a faint glow (alpha 0.045) under a core at 0.5125 of the amber.
    const auto amber = juce::Colour (0xffe8a07e);
    editortest::expectPixel (image, 804, 48, background (48).overlaidWith (amber.withAlpha (0.045f)).overlaidWith (amber.withMultipliedAlpha (0.5125f)));
    // Outside the ring the background shows.
    editortest::expectPixel (image, 804, 36, background (36), 2);

    // Full drive glow (drive at 1 with loud echoes): the core is opaque and
    // 60 % of the way to the rosier red.
    setFromHost (processor, "drive", 1.0f);
    processor.echoLevel = 0.5f;
    editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    const auto driven = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editortest::expectPixel (driven, 804, 48, juce::Colour (0xffe38976));
}

TEST_F (EditorFixture, SnapshotAtDoubleScaleKeepsTheLayout)
{
    setFromHost (processor, "warmth", 0.0f);
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    ASSERT_EQ (image.getWidth(), 1720);
    ASSERT_EQ (image.getHeight(), 1060);
    editortest::expectPixel (image, 600, 168, over (background (84), 0x59e8a07e), 4);
    editortest::expectPixel (image, 600, 169, over (background (84), 0x59e8a07e), 4);
    editortest::expectPixel (image, 1608, 96, juce::Colour (0xffe8a07e).withMultipliedAlpha (0.5125f), 255); // lamp core exists
}

TEST_F (EditorFixture, SecondWordsStartAfterTheFirstWordsVisibleEndPlusTheirGap)
{
    using namespace zavrin::look;

    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    // The leftmost column in a band of rows that holds the word's colour.
    const auto firstColumnOf = [&image] (juce::Colour colour, int fromX, int top, int bottom) {
        for (int x = fromX; x < image.getWidth(); ++x)
            if (editortest::containsColour (image, { x, top, 1, bottom - top }, colour, 40))
                return x;

        return -1;
    };

    // Where a word's ink starts when the word is drawn from x = 0.
    const auto inkStart = [] (const juce::String& text, const juce::Font& f) {
        juce::Image word (juce::Image::ARGB, 200, 60, true);
        juce::Graphics g (word);
        g.setColour (juce::Colours::white);
        drawTextAt (g, text, f, 0.0f, 50.0f, juce::Justification::left);
        return editortest::inkBounds (word, 0x80).getX();
    };

    // Title: the gap is one letter spacing (0.42 × 34 = 14.28) plus 13.94 px.
    const auto title = font (34.0f, Weight::ExtraLight, 0.42f);
    const auto echoX = 40.0f + visibleWidth ("KASMO", title) + 14.28f + 13.94f;
    EXPECT_NEAR (firstColumnOf (juce::Colour (0xffe8a07e), 0, 20, 48),
                 static_cast<float> (inkStart ("ECHO", title)) + echoX, 1.0f);

    // Footer: one letter spacing (0.28 × 9.5 = 2.66) plus six tenths of an "A".
    const auto footer = font (9.5f, Weight::Regular, 0.28f);
    const auto audioX = 70.0f + visibleWidth ("MIRROWFEN", footer) + 2.66f + 0.6f * visibleWidth ("A", footer);
    // Searched right of the maker's mark, whose curve shares the teal.
    EXPECT_NEAR (firstColumnOf (juce::Colour (0xff6fb1bc), 66, 508, 518),
                 static_cast<float> (inkStart ("AUDIO", font (9.5f, Weight::Light, 0.28f))) + audioX, 1.5f);
}
