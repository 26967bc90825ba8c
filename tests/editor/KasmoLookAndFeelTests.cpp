/*
 * Calls the look-and-feel's drawing methods directly on off-screen images and probes the pixels,
 * so no window or mouse is needed. Button states are drawn over opaque black and compared with
 * colours blended the same way; text alone is drawn on a transparent image, where alpha marks the
 * ink. The last test reads fonts and colours without drawing.
 */
#include "EditorTestSupport.h"

#include "KasmoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
constexpr int buttonWidth = 94;
constexpr int buttonHeight = 24;
const auto black = juce::Colour (0xff000000);

// One button state and its expected colours. The fill is already opaque, while outline and dot are
// translucent layers that the test blends over that fill before comparing; text is matched as it
// stands.
struct ButtonLook
{
    bool on, highlighted, down;
    juce::uint32 fill; // composited over black
    juce::uint32 outline;
    juce::uint32 dot;
    juce::uint32 text;
};

juce::Colour over (juce::Colour below, juce::uint32 above)
{
    return below.overlaidWith (juce::Colour (above));
}

// Background first, then text, so the letters lie on top. Red is passed as the button colour but
// is in none of the expected colours, so a look that used it would fail.
juce::Image renderButton (KasmoLookAndFeel& lf, juce::TextButton& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, buttonWidth, buttonHeight, true);
    juce::Graphics g (image);
    g.fillAll (black);
    lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
    lf.drawButtonText (g, button, highlighted, down);
    return image;
}
} // namespace

TEST (KasmoLookAndFeel, ButtonStatesDrawFillOutlineDotAndText)
{
    KasmoLookAndFeel lf;
    juce::TextButton button ("Ping-Pong");
    button.setSize (buttonWidth, buttonHeight);

    // White at alpha 0x0d over black gives a grey of about 13. The hover layer lifts it to about
    // 21 and the pressed layer to about 27, steps wider than the fill check's tolerance of 2.
    const auto offFill = over (black, 0x0dffffff);
    const ButtonLook looks[] = {
        { true, false, false, over (black, 0x29e8a07e).getARGB(), 0xffe8a07e, 0xffe8a07e, 0xfff3e6e1 },
        { false, false, false, offFill.getARGB(), 0x2effffff, 0x24ffffff, 0xffa0959f },
        { false, true, false, over (offFill, 0x08ffffff).getARGB(), 0x42ffffff, 0x24ffffff, 0xffa0959f },
        { false, true, true, over (offFill, 0x0fffffff).getARGB(), 0x42ffffff, 0x24ffffff, 0xffa0959f },
        // Pressed without hover: the stronger overlay, the plain outline.
        { false, false, true, over (offFill, 0x0fffffff).getARGB(), 0x2effffff, 0x24ffffff, 0xffa0959f },
    };

    for (const auto& look : looks)
    {
        SCOPED_TRACE (juce::String ("on ") + (look.on ? "1" : "0") + " hover " + (look.highlighted ? "1" : "0")
                      + " down " + (look.down ? "1" : "0"));
        button.setToggleState (look.on, juce::dontSendNotification);
        const auto image = renderButton (lf, button, look.highlighted, look.down);

        // Inside the pill, right of the text.
        editortest::expectPixel (image, buttonWidth - 6, 12, juce::Colour (look.fill), 2);
        // The outline's straight top edge covers row 1 (stroke centred on y = 1.5).
        editortest::expectPixel (image, 50, 1, over (juce::Colour (look.fill), look.outline), 3);
        // Row 0 is outside the pill.
        editortest::expectPixel (image, 50, 0, black, 0);
        // The dot: diameter 6 from x = 10, on the vertical middle.
        editortest::expectPixel (image, 13, 12, over (juce::Colour (look.fill), look.dot), 3);
        // Searches an area instead of one pixel, as glyph edges are blended. It starts at x = 24,
        // clear of the dot, which ends at x = 16.
        EXPECT_TRUE (editortest::containsColour (image, { 24, 6, buttonWidth - 30, 12 }, juce::Colour (look.text), 20));
    }
}

TEST (KasmoLookAndFeel, ButtonTextIsCapitalisedAndCentredRightOfTheDot)
{
    KasmoLookAndFeel lf;
    juce::TextButton lower ("sync"), upper ("SYNC");

    for (auto* b : { &lower, &upper })
        b->setSize (74, buttonHeight);

    const auto render = [&lf] (juce::TextButton& b) {
        juce::Image image (juce::Image::ARGB, 74, buttonHeight, true);
        juce::Graphics g (image);
        lf.drawButtonText (g, b, false, false);
        return image;
    };

    const auto image = render (lower);
    EXPECT_TRUE (editortest::samePixels (image, render (upper)));

    // Centred on x = (74 - 14) / 2 + 14 = 44, baseline at 12 + 3.06.
    const auto ink = editortest::inkBounds (image);
    // The right edge is exclusive, so the mean of both edges is the true centre: ink from 30 to 58
    // gives 44.
    EXPECT_NEAR (static_cast<float> (ink.getX() + ink.getRight()) * 0.5f, 44.0f, 1.0f);
    // The bottom is exclusive too, so the last inked row is 14. The baseline at 15.06 reaches only
    // 6 % into row 15, below the ink threshold.
    EXPECT_EQ (ink.getBottom(), 15);
}

TEST (KasmoLookAndFeel, RotarySliderUsesTheAccentProperty)
{
    KasmoLookAndFeel lf;
    juce::Slider slider;
    const auto render = [&] {
        juce::Image image (juce::Image::ARGB, 96, 96, true);
        juce::Graphics g (image);
        // Position 1.0 sweeps the value arc from -135 to +135 degrees, so it passes the top, where
        // the probe sits.
        lf.drawRotarySlider (g, 0, 0, 96, 96, 1.0f, -2.3561945f, 2.3561945f, slider);
        return image;
    };

    // The value arc crosses the top of the square at radius 1.16 × 96 / 2.84 = 39.2.
    editortest::expectPixel (render(), 48, 9, juce::Colour (0xffe8a07e), 10);

    // Stored as a 64-bit integer because 0xff6fb1bc does not fit a signed 32-bit one. The lambda
    // holds the slider by reference, so the next render sees the property.
    slider.getProperties().set ("accent", static_cast<juce::int64> (0xff6fb1bc));
    editortest::expectPixel (render(), 48, 9, juce::Colour (0xff6fb1bc), 10);
}

TEST (KasmoLookAndFeel, LabelsKeepTheirFontAndUseTheWarmText)
{
    KasmoLookAndFeel lf;
    juce::Label label;
    label.setFont (juce::Font (23.0f));

    EXPECT_EQ (lf.getLabelFont (label), label.getFont());
    EXPECT_EQ (lf.findColour (juce::Label::textColourId), juce::Colour (0xffeee7e3));
    // Alpha 0 keeps the text box outline invisible.
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));
}
