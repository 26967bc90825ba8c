/*
 * Turns a control's state into colours and shapes: toggle, hover and press choose among the
 * constants below, and the kit draws the knob and the text. The constructor installs the fonts
 * first, because the button text asks the kit for a font by weight. For a button, the background
 * pass leaves room beside the dot, and the text pass centres its words in what remains. The focus
 * ring depends on state that KeyboardFocus stores on the button itself.
 */
#include "KasmoLookAndFeel.h"

#include "KasmoFonts.h"
#include "KeyboardFocus.h"

namespace
{
constexpr auto white = KasmoLookAndFeel::white;
constexpr auto amber = KasmoLookAndFeel::amber;
constexpr auto withAlpha = KasmoLookAndFeel::withAlpha;

// Translucent whites, so the background shows through: withAlpha (white, 0x1a) gives 0x1affffff,
// about a tenth opaque.
constexpr juce::uint32 trackColour = withAlpha (white, 0x1a);
constexpr juce::uint32 bodyColour = withAlpha (white, 0x0e);

constexpr juce::uint32 fillOn = withAlpha (amber, 0x29);
constexpr juce::uint32 fillOff = withAlpha (white, 0x0d);
constexpr juce::uint32 overlayDown = withAlpha (white, 0x0f);
constexpr juce::uint32 overlayHover = withAlpha (white, 0x08);
constexpr juce::uint32 outlineOn = amber;
constexpr juce::uint32 outlineHover = withAlpha (white, 0x42);
constexpr juce::uint32 outlineOff = withAlpha (white, 0x2e);
constexpr juce::uint32 dotOn = amber;
constexpr juce::uint32 dotOff = withAlpha (white, 0x24);
constexpr juce::uint32 textOn = KasmoLookAndFeel::lightText;
constexpr juce::uint32 textOff = KasmoLookAndFeel::mutedGrey;

constexpr float dotDiameter = 6.0f;
constexpr float dotLeft = 10.0f;
constexpr float textAreaLeft = 14.0f;
constexpr float textBaselineBelowMiddle = 3.06f;
constexpr float textSize = 9.69f;
constexpr float textTracking = 0.07f;

constexpr juce::uint32 focusRing = withAlpha (KasmoLookAndFeel::lightText, 0xb0);
constexpr float focusRingThickness = 1.2f;
} // namespace

KasmoLookAndFeel::KasmoLookAndFeel()
{
    // Everything the window draws, this look-and-feel first, is in the product's own type.
    KasmoFonts::install();

    setColour (juce::Label::textColourId, juce::Colour (offWhite));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

zavrin::look::KnobStyle KasmoLookAndFeel::knobStyle()
{
    return { juce::Colour (trackColour), juce::Colour (bodyColour) };
}

void KasmoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = button.getToggleState();
    const auto pill = button.getLocalBounds().toFloat().reduced (1.0f);
    const auto corner = pill.getHeight() * 0.5f;

    g.setColour (juce::Colour (on ? fillOn : fillOff));
    g.fillRoundedRectangle (pill, corner);

    // Laid over the fill, so it lightens both toggle states. A press wins over hover when both are
    // set.
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colour (shouldDrawButtonAsDown ? overlayDown : overlayHover));
        g.fillRoundedRectangle (pill, corner);
    }

    g.setColour (juce::Colour (on ? outlineOn : (shouldDrawButtonAsHighlighted ? outlineHover : outlineOff)));
    // The stroke is centred on its path, so the path sits half a pixel inside the pill. An 80 by
    // 24 button has a pill from 1 to 79 across; the path runs from 1.5 to 78.5 and its outer edge
    // meets the pill's. The jmax calls keep a tiny button from giving a negative size.
    g.drawRoundedRectangle (juce::Rectangle<float> (1.5f, 1.5f,
                                                    juce::jmax (0.0f, pill.getWidth() - 1.0f),
                                                    juce::jmax (0.0f, pill.getHeight() - 1.0f)),
                            corner, 1.0f);

    g.setColour (juce::Colour (on ? dotOn : dotOff));
    g.fillEllipse (dotLeft, static_cast<float> (button.getHeight()) * 0.5f - dotDiameter * 0.5f,
                   dotDiameter, dotDiameter);

    // Only after a key: the pill's edge, traced again in the light text colour.
    if (KeyboardFocus::showsRing (button))
    {
        g.setColour (juce::Colour (focusRing));
        // Inset by half its thickness, so the whole stroke stays inside the button's bounds, where
        // it would otherwise be clipped.
        g.drawRoundedRectangle (button.getLocalBounds().toFloat().reduced (focusRingThickness * 0.5f),
                                corner + 1.0f, focusRingThickness);
    }
}

void KasmoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());

    g.setColour (juce::Colour (button.getToggleState() ? textOn : textOff));
    // Centres on the space right of textAreaLeft, not on the whole button: at a width of 80 the
    // centre is 33 + 14 = 47, seven pixels right of the middle.
    zavrin::look::drawTextAt (g, button.getButtonText().toUpperCase(),
                              zavrin::look::font (textSize, zavrin::look::Weight::Medium, textTracking),
                              (w - textAreaLeft) * 0.5f + textAreaLeft, h * 0.5f + textBaselineBelowMiddle,
                              juce::Justification::horizontallyCentred);
}

juce::Font KasmoLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void KasmoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    auto accent = juce::Colour (amber);

    // An opaque ARGB value such as 0xffe8a07e doesn't fit a signed 32-bit integer, so it is read
    // as 64 bits and then cut to the low 32. Without the property the knob stays amber.
    if (const auto* value = slider.getProperties().getVarPointer ("accent"))
        accent = juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (*value)));

    zavrin::look::drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPosProportional,
                            rotaryStartAngle, rotaryEndAngle, accent, knobStyle());
}
