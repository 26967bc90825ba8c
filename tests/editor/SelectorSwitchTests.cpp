/*
 * Tests the selector switch by sending it mouse events directly and comparing the indices it
 * passes to onChange. The switch only reports a choice; its owner has to write selected, and the
 * fixture's callback deliberately does not, so the tests set it themselves or install a callback
 * that follows. A press fixes the index that later drags count from, so a drag test has to click
 * first. Geometry, hit zones and painting are checked on the same 176 by 150 component, and the
 * last test covers a switch without names or callback.
 */
#include "EditorTestSupport.h"

#include "SelectorSwitch.h"

#include <gtest/gtest.h>

namespace
{
/** The editor's character switch: 176 × 150, radius 26, four names. */
struct SwitchFixture : public ::testing::Test
{
    SwitchFixture()
    {
        selector.names = { "Tube", "Tape", "Iron", "BBD" };
        selector.setSize (176, 150);
        selector.onChange = [this] (int index) { reports.push_back (index); };
    }

    void click (juce::Point<float> position)
    {
        // Only the press is sent, with no release, because the switch already reports on mouse
        // down.
        selector.mouseDown (editortest::mouseAt (selector, position));
    }

    void drag (juce::Point<float> down, float dy)
    {
        // dy is the whole distance from the press, not the movement since the previous drag, and
        // the call does not press by itself.
        selector.mouseDrag (editortest::mouseAt (selector, down.translated (0.0f, dy), down));
    }

    juce::Point<float> centreOfName (int index) const
    {
        return selector.getNameSlot (index).box.getCentre();
    }

    SelectorSwitch selector;
    std::vector<int> reports;
};

// A point on the knob's track ring: neither a name nor the knob's middle.
const juce::Point<float> onTheRing (88.0f, 93.0f + 29.0f);
} // namespace

TEST_F (SwitchFixture, GeometryOfFourNames)
{
    EXPECT_EQ (selector.getKnobCentre(), juce::Point<float> (88.0f, 93.0f));

    // The square is centred on the knob: half of 75.84 is 37.92, and 88 - 37.92 = 50.08, 93 -
    // 37.92 = 55.08.
    const auto square = selector.getKnobSquare();
    EXPECT_NEAR (square.getX(), 50.08f, 1.0e-4f);
    EXPECT_NEAR (square.getY(), 55.08f, 1.0e-4f);
    EXPECT_NEAR (square.getWidth(), 75.84f, 1.0e-4f);
    EXPECT_NEAR (square.getHeight(), 75.84f, 1.0e-4f);

    struct Expected
    {
        float anchorX, boxTop, boxLeft;
        juce::Justification justification;
        float pointerProportion;
    };

    // The four names stand at -80, -32, 32 and 80 degrees from straight up, about 52.92 pixels
    // from the knob's centre. For the first, x is 88 - 52.92 * sin 80 = 35.88, and y is 93 - 52.92
    // * cos 80 = 83.81, less half the box's height of 14, which gives 76.81. Names on the left end
    // at their anchor, and names on the right start there.
    const Expected expected[] = {
        { 35.88f, 76.81f, 35.88f - 52.0f, juce::Justification::right, 0.2037f },
        { 59.96f, 41.12f, 59.96f - 52.0f, juce::Justification::right, 0.3815f },
        { 116.04f, 41.12f, 116.04f, juce::Justification::left, 0.6185f },
        { 140.12f, 76.81f, 140.12f, juce::Justification::left, 0.7963f },
    };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto slot = selector.getNameSlot (i);
        EXPECT_NEAR (slot.anchor.x, expected[i].anchorX, 0.01f);
        // The anchor's y is already the top of the box, not the point on the circle.
        EXPECT_NEAR (slot.anchor.y, expected[i].boxTop, 0.01f);
        EXPECT_NEAR (slot.box.getX(), expected[i].boxLeft, 0.01f);
        EXPECT_EQ (slot.box.getWidth(), 52.0f);
        EXPECT_EQ (slot.box.getHeight(), 14.0f);
        EXPECT_EQ (slot.justification, expected[i].justification);
        // Turns the angle into a share of a 270 degree sweep that starts at -135 degrees: -80
        // gives 55 / 270 = 0.2037.
        EXPECT_NEAR ((selector.angleOf (i) + 2.3561945f) / 4.712389f, expected[i].pointerProportion, 1.0e-4f);
    }

    // Other counts spread evenly over 160 degrees; one or two names use m = 1.
    selector.names = { "A", "B", "C" };
    // Three names stand at -80, 0 and 80 degrees, so the middle one is straight above the knob and
    // its text is centred.
    EXPECT_NEAR (selector.angleOf (1), 0.0f, 1.0e-6f);
    EXPECT_EQ (selector.getNameSlot (1).justification, juce::Justification::horizontallyCentred);
    selector.names = { "A", "B" };
    EXPECT_NEAR (selector.angleOf (1), 80.0f * 0.017453292f, 1.0e-6f);
}

TEST_F (SwitchFixture, HitZonesAreTheLabelBoxesGrownBy4Pixels)
{
    const auto box = selector.getNameSlot (2).box;

    struct Probe
    {
        juce::Point<float> position;
        bool inside;
    };

    // The 52 by 14 box grows to 60 by 22. Its left and top edges belong to the zone, its right and
    // bottom edges do not: 52 + 4 = 56 and 14 + 4 = 18 are the first offsets outside.
    const Probe probes[] = {
        { { box.getX() - 4.0f, box.getY() - 4.0f }, true },
        { { box.getX() - 4.01f, box.getCentreY() }, false },
        { { box.getX() + 55.99f, box.getCentreY() }, true },
        { { box.getX() + 56.0f, box.getCentreY() }, false },
        { { box.getCentreX(), box.getY() + 17.99f }, true },
        { { box.getCentreX(), box.getY() + 18.0f }, false },
    };

    for (const auto& probe : probes)
        EXPECT_EQ (selector.isInNameZone (2, probe.position), probe.inside) << probe.position.toString();
}

TEST_F (SwitchFixture, ClickingANameReportsItWithoutMovingTheHighlight)
{
    click (centreOfName (2));
    EXPECT_EQ (reports, std::vector<int> { 2 });
    EXPECT_EQ (selector.selected, 0);

    // The shown name is reported again.
    click (centreOfName (0));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ (reports, (std::vector<int> { 2, 0 }));
}

TEST_F (SwitchFixture, ClickingTheKnobsMiddleStepsAndWraps)
{
    const auto centre = selector.getKnobCentre();

    click (centre);
    EXPECT_EQ (reports, std::vector<int> { 1 });

    // Set by hand because the callback does not follow; from the last of four names, the step
    // wraps to 0.
    selector.selected = 3;
    click (centre.translated (25.9f, 0.0f));
    EXPECT_EQ (reports, (std::vector<int> { 1, 0 }));

    // The circle is strict and does not cover the outer track arc, nor empty space.
    reports.clear();
    // Exactly 26 pixels from the centre is already outside; the ring point lies 29 pixels away.
    click (centre.translated (26.0f, 0.0f));
    click (onTheRing);
    click ({ 88.0f, 145.0f });
    click ({ 2.0f, 2.0f });
    EXPECT_TRUE (reports.empty());
}

TEST_F (SwitchFixture, DragStepsEvery30PixelsFromTheIndexShownAtMouseDown)
{
    selector.selected = 1;
    click (onTheRing);
    ASSERT_TRUE (reports.empty());

    struct Step
    {
        float dy;
        int reported; // -1: nothing
    };

    // The index is 1 plus the upward distance over 30, rounded, and held within 0 to 3. So 14
    // pixels (0.47) stay at 1, 15 (0.5) reach 2, 44 (1.47) still give 2, 45 (1.5) give 3, and 400
    // stop at the end. An index equal to selected, here still 1, is not reported.
    const Step steps[] = {
        { -14.0f, -1 },
        { -15.0f, 2 },
        { -44.0f, 2 },
        { -45.0f, 3 },
        { -400.0f, 3 },
        { 14.0f, -1 },
        { 15.0f, 0 },
        { 400.0f, 0 },
        { 5.0f, -1 },
    };

    for (const auto& step : steps)
    {
        reports.clear();
        drag (onTheRing, step.dy);
        EXPECT_EQ (reports, step.reported < 0 ? std::vector<int>() : std::vector<int> { step.reported }) << step.dy;
    }

    // Sideways movement is ignored.
    reports.clear();
    selector.mouseDrag (editortest::mouseAt (selector, onTheRing.translated (80.0f, 0.0f), onTheRing));
    EXPECT_TRUE (reports.empty());

    // With an owner that follows: the drag reports only when the index changes.
    selector.onChange = [this] (int index) { reports.push_back (index); selector.selected = index; };
    // All four count from the index 1 of the first press, giving 2, 2, 2 and 3. Counted from the
    // index now selected, the second drag would already give 3.
    for (const auto dy : { -16.0f, -20.0f, -29.0f, -46.0f })
        drag (onTheRing, dy);
    EXPECT_EQ (reports, (std::vector<int> { 2, 3 }));
}

TEST_F (SwitchFixture, DragCountsFromTheIndexBeforeAClickOnAName)
{
    selector.onChange = [this] (int index) { reports.push_back (index); selector.selected = index; };

    const auto iron = centreOfName (2);
    click (iron);
    // The press moved selected from 0 to 2, yet the drag starts at 0: 15 pixels up make one step,
    // to 1. Counting from the clicked name would give 3.
    drag (iron, -15.0f);
    EXPECT_EQ (reports, (std::vector<int> { 2, 1 }));
}

TEST_F (SwitchFixture, PaintHighlightsTheSelectedName)
{
    const auto amber = juce::Colour (0xffe8a07e);
    const auto grey = juce::Colour (0xffa0959f);

    selector.selected = 2;
    const auto image = selector.createComponentSnapshot (selector.getLocalBounds());

    for (int i = 0; i < 4; ++i)
    {
        // The box has fractional edges, so it is widened to whole pixels to take in all of the
        // text.
        const auto box = selector.getNameSlot (i).box.getSmallestIntegerContainer();
        EXPECT_EQ (editortest::containsColour (image, box, amber, 40), i == 2) << i;
        EXPECT_EQ (editortest::containsColour (image, box, grey, 30), i != 2) << i;
    }
}

TEST (SelectorSwitch, WithoutNamesNothingFails)
{
    SelectorSwitch selector;
    selector.setSize (176, 150);
    int reports = 0;
    selector.onChange = [&reports] (int) { ++reports; };

    const auto centre = selector.getKnobCentre();
    selector.mouseDown (editortest::mouseAt (selector, centre));
    // With four names, 90 pixels up would be three steps; without any, there is no index to report
    // or wrap to.
    selector.mouseDrag (editortest::mouseAt (selector, centre.translated (0.0f, -90.0f), centre));
    EXPECT_EQ (reports, 0);
    EXPECT_EQ (selector.createComponentSnapshot (selector.getLocalBounds()).getWidth(), 176);

    // Without a callback, clicks and drags are ignored.
    selector.names = { "Tube", "Tape" };
    // With two names, both the press and the drag now lead to a new index, so each gets as far as
    // the missing callback.
    selector.onChange = nullptr;
    selector.mouseDown (editortest::mouseAt (selector, centre));
    selector.mouseDrag (editortest::mouseAt (selector, centre.translated (0.0f, -90.0f), centre));
}
