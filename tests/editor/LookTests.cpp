/*
 * Checks the drawing helpers in zavrin::look by their results: the measures of the fonts they hand
 * out, and the pixels that text, knobs and panels leave in off-screen images, with no component or
 * window involved. The tests pass no state to one another; the small render helpers start from a
 * fresh image on each call. Expected positions are worked out by hand from the sizes passed in, so
 * a changed proportion in the drawing code means new numbers here. The last test covers the lookup
 * of embedded resources by name.
 */
#include "EditorTestSupport.h"

#include "BinaryData.h"
#include "zavrin/Look.h"

#include <gtest/gtest.h>

using namespace zavrin::look;

namespace
{
/** Renders one line of white text on a transparent 200 × 60 image. */
juce::Image renderText (const juce::String& text, const juce::Font& f, float x, float y,
                        juce::Justification justification)
{
    // The image starts out cleared, so any ink found later comes from the text alone.
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    juce::Graphics g (image);
    // drawTextAt is given no colour, so it is set on the graphics context beforehand.
    g.setColour (juce::Colours::white);
    drawTextAt (g, text, f, x, y, justification);
    return image;
}
} // namespace

TEST (LookFonts, EachWeightIsItsOwnReadexProFaceCreatedOnce)
{
    const std::pair<Weight, const char*> faces[] = {
        { Weight::ExtraLight, "ExtraLight" },
        { Weight::Light, "Light" },
        { Weight::Regular, "Regular" },
        { Weight::Medium, "Medium" },
    };

    for (const auto& [weight, style] : faces)
    {
        SCOPED_TRACE (style);
        const auto typeface = face (weight);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Readex Pro");
        EXPECT_EQ (typeface->getStyle(), style);
        // The first typeface is still held here, so equal pointers mean the very same object and
        // not a new one at a reused address.
        EXPECT_EQ (face (weight).get(), typeface.get());
    }
}

TEST (LookFonts, SizeIsTheEmSizeNotTheLineHeight)
{
    // Readex Pro: ascender 1000, descender 250 per 1000 units.
    for (const auto size : { 8.0f, 10.0f, 34.0f })
    {
        const auto f = font (size, Weight::Regular, 0.0f);
        // Height is ascender plus descender, (1000 + 250) / 1000 = 1.25 of the size: a 10 px font
        // is 12.5 px high and a 34 px one 42.5.
        EXPECT_NEAR (f.getHeight(), 1.25f * size, 1.0e-3f);
        EXPECT_NEAR (f.getAscent(), size, 1.0e-3f);
        EXPECT_EQ (f.getExtraKerningFactor(), 0.0f);
        EXPECT_EQ (f.getTypefacePtr().get(), face (Weight::Regular).get());
    }
}

TEST (LookFonts, TrackingAddsItsShareOfTheSizeAfterEveryGlyph)
{
    const auto plain = font (10.0f, Weight::Medium, 0.0f);
    // JUCE scales extra kerning by the font's height and not by its em size. At size 10 the height
    // is 12.5, so 1 px of tracking takes a factor of 0.08; passing 0.1 straight on would give 1.25
    // px.
    const auto tracked = font (10.0f, Weight::Medium, 0.1f);

    EXPECT_NEAR (tracked.getHeight(), plain.getHeight(), 1.0e-4f);

    // 1 px after every glyph, the last one included.
    for (const juce::String text : { "A", "MODE", "WARM ANALOG DELAY" })
        EXPECT_NEAR (tracked.getStringWidthFloat (text) - plain.getStringWidthFloat (text),
                     static_cast<float> (text.length()), 1.0e-3f)
            << text;

    // The visible width leaves out the spacing after the last glyph.
    const auto title = font (34.0f, Weight::ExtraLight, 0.42f);
    // Tracking is 0.42 x 34 = 14.28 px. The five letters have four gaps between them, so the fifth
    // spacing, after the O, is not counted.
    EXPECT_NEAR (visibleWidth ("KASMO", title),
                 font (34.0f, Weight::ExtraLight, 0.0f).getStringWidthFloat ("KASMO") + 4.0f * 14.28f, 1.0e-2f);
    // Empty text has no last glyph whose spacing could be taken off, so the width must be exactly
    // zero and not -14.28.
    EXPECT_EQ (visibleWidth ({}, title), 0.0f);
}

TEST (LookText, RightAndCentredPlaceTheVisibleExtentAtX)
{
    // Strong tracking, so that counting the trailing spacing would shift the text visibly.
    const auto f = font (14.0f, Weight::Regular, 0.3f);
    const juce::String text ("MODE");
    // The trailing spacing is 0.3 x 14 = 4.2 px. If it were counted, right-aligned text would land
    // 4.2 px too far left and centred text 2.1 px, enough to break the pixel comparisons.
    const auto width = visibleWidth (text, f);
    const auto left = renderText (text, f, 20.0f, 40.0f, juce::Justification::left);

    EXPECT_TRUE (editortest::samePixels (left, renderText (text, f, 20.0f + width, 40.0f, juce::Justification::right)));
    EXPECT_TRUE (editortest::samePixels (left, renderText (text, f, 20.0f + width * 0.5f, 40.0f,
                                                           juce::Justification::horizontallyCentred)));
    // The vertical flags never move the baseline.
    EXPECT_TRUE (editortest::samePixels (left, renderText (text, f, 20.0f, 40.0f, juce::Justification::centredLeft)));
}

TEST (LookText, YIsTheBaselineAndXTheLeftEdge)
{
    const auto ink = editortest::inkBounds (renderText ("HH", font (20.0f, Weight::Medium, 0.0f), 30.0f, 40.0f,
                                                        juce::Justification::left));
    // The bottom of a rectangle is exclusive: the last inked row is 39, directly above the
    // baseline. H suits this check because nothing of it hangs below the line.
    EXPECT_EQ (ink.getBottom(), 40);
    EXPECT_NEAR (ink.getX(), 30, 3);      // the H's left side bearing
    EXPECT_NEAR (ink.getHeight(), 14, 1); // cap height of a 20 px Readex Pro H

    EXPECT_TRUE (editortest::inkBounds (renderText ({}, font (20.0f, Weight::Medium, 0.0f), 30.0f, 40.0f,
                                                    juce::Justification::left))
                     .isEmpty());
}

TEST (LookKnob, ValueArcAndPointerFollowTheProportion)
{
    const auto accent = juce::Colour (0xff00ff00);
    const KnobStyle style { juce::Colour (0x1affffff), juce::Colour (0x0effffff) };
    // Plus and minus 135 degrees, measured clockwise from the top, which leaves the gap at the
    // bottom.
    const auto start = -2.3561945f, end = 2.3561945f;

    // 200 px square: nominal radius 70.42, arc radius 81.69, body radius 68.42.
    const auto render = [&] (float proportion) {
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        drawKnob (g, { 0.0f, 0.0f, 200.0f, 200.0f }, proportion, start, end, accent, style);
        return image;
    };

    // The pointer's centre, 0.68 x 68.42 = 46.5 px from the middle. As angle 0 is up and y grows
    // downwards, x takes the sine and y the negated cosine: the start angle gives (67, 133) and
    // angle 0 gives (100, 53).
    const auto pointerAt = [] (float angle) {
        const auto distance = 0.68f * 68.42f;
        return juce::Point<float> (100.0f + distance * std::sin (angle), 100.0f - distance * std::cos (angle)).roundToInt();
    };

    // The arc's highest point: 100 - 81.69 = 18.31.
    const juce::Point<int> arcTop (100, 18);
    const juce::Rectangle<int> arcEnd (154, 150, 8, 8); // around the arc at +135 degrees

    for (const auto proportion : { 0.0f, 0.005f })
    {
        const auto image = render (proportion);
        // The search stops at row 90 because the pointer has the accent colour too and would be
        // found further down. At 0.005 it has moved only 1.35 degrees, so the position for the
        // start angle still fits.
        EXPECT_FALSE (editortest::containsColour (image, { 0, 0, 200, 90 }, accent)) << "no value arc";
        const auto pointer = pointerAt (start);
        editortest::expectPixel (image, pointer.x, pointer.y, accent, 8);
    }

    // Half travel fills the arc from the left end up to the top, so the right end must still be
    // unlit.
    const auto half = render (0.5f);
    editortest::expectPixel (half, arcTop.x, arcTop.y, accent, 8);
    EXPECT_FALSE (editortest::containsColour (half, arcEnd, accent));
    editortest::expectPixel (half, pointerAt (0.0f).x, pointerAt (0.0f).y, accent, 8);

    const auto full = render (1.0f);
    EXPECT_TRUE (editortest::containsColour (full, arcEnd, accent));
    editortest::expectPixel (full, pointerAt (end).x, pointerAt (end).y, accent, 8);
}

TEST (LookKnob, TinyKnobKeepsVisibleMinimums)
{
    // Nominal radius 5.6: the arc stays 1.6 px wide and the pointer 2 px in radius.
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (image);
    drawKnob (g, { 0.0f, 0.0f, 16.0f, 16.0f }, 0.5f, -2.3561945f, 2.3561945f, juce::Colour (0xff00ff00),
              { juce::Colour (0x1affffff), juce::Colour (0x0effffff) });

    // At half travel the pointer aims straight up, so the area searched spans the middle columns,
    // 6 to 9, just above the centre at row 8.
    EXPECT_TRUE (editortest::containsColour (image, { 6, 4, 4, 3 }, juce::Colour (0xff00ff00), 60));
}

TEST (LookPanel, TitleIsDrawnOnlyWhenGiven)
{
    const Theme theme { juce::Colour (0xffff0000) };
    const auto render = [&] (const juce::String& title) {
        juce::Image image (juce::Image::ARGB, 240, 140, true);
        juce::Graphics g (image);
        // An opaque black ground makes the brightness checks below meaningful, as whatever is
        // brighter was added by the panel.
        g.fillAll (juce::Colours::black);
        drawPanel (g, { 20.0f, 20.0f, 196.0f, 100.0f }, theme, title);
        return image;
    };

    const juce::Rectangle<int> titleArea (34, 28, 100, 12);
    const auto titled = render ("CHARACTER");
    // The title takes the theme's red. The untitled panel is searched over the whole image, so no
    // other part of it may use that colour.
    EXPECT_TRUE (editortest::containsColour (titled, titleArea, juce::Colour (0xffff0000), 90));
    EXPECT_FALSE (editortest::containsColour (render ({}), { 0, 0, 240, 140 }, juce::Colour (0xffff0000), 90));

    // The face is lighter than the shadow, which is darker than nothing.
    const auto untitled = render ({});
    // (118, 70) is the middle of the panel, 20 + 98 across and 20 + 50 down. (2, 2) lies 18 px
    // outside its corner and must keep the plain fill.
    EXPECT_GT (untitled.getPixelAt (118, 70).getBrightness(), 0.0f);
    EXPECT_EQ (untitled.getPixelAt (2, 2), juce::Colour (0xff000000));
}

TEST (LookFonts, EmbeddedResourcesCarryTheirNames)
{
    // Starts at a value no resource can have, so the checks show that the lookup wrote the size
    // itself.
    int size = -1;
    // Compares addresses and not contents: the lookup must return the embedded data itself.
    EXPECT_EQ (BinaryData::getNamedResource ("ReadexProMedium_ttf", size), BinaryData::ReadexProMedium_ttf);
    EXPECT_EQ (size, BinaryData::ReadexProMedium_ttfSize);
    // The name needs its _ttf ending. A failed lookup also resets the size, which still holds the
    // font's length from the call before.
    EXPECT_EQ (BinaryData::getNamedResource ("ReadexProMedium", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("ReadexProLight_ttf"), "ReadexPro-Light.ttf");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("nothing"), nullptr);
}
