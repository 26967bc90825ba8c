/*
 * Lays out names on an arc round a knob and turns clicks, drags and keys into an index for
 * onChange. Painting and hit testing both go through getNameSlot(), which rests on angleOf(), so a
 * label and its click zone move together. Input never writes `selected`: the owner does that, and
 * the next paint turns the pointer. A drag counts from the index stored at mouse-down.
 */
#include "SelectorSwitch.h"

#include "KasmoLookAndFeel.h"
#include "KeyboardFocus.h"
#include "zavrin/Look.h"

#include <iterator>

namespace
{
constexpr float centreYFraction = 0.62f;
constexpr float boundsPerRadius = 1.42f;
constexpr float nameGap = 16.0f;
constexpr float boxWidth = 52.0f;
constexpr float boxHeight = 14.0f;
constexpr float zoneMargin = 4.0f;
constexpr float textBaselineInBox = 10.0f;
// In radians, about 28.6 degrees. The inner two of four names, at 32 degrees, therefore count as
// lying to the side, while the middle one of three, at 0, stays centred.
constexpr float sideThreshold = 0.5f;
constexpr float degreesToRadians = 0.017453292f;
constexpr float spreadDegrees = 160.0f;
constexpr float dragStepPixels = 30.0f;

// With four names the inner two sit closer to the outer ones than even spacing would put them.
constexpr float fourNameAngles[] = { -80.0f, -32.0f, 32.0f, 80.0f };

// The knob's full travel, 135 degrees to each side of the top. The names use only 80 of them, so
// the pointer never reaches the ends for a valid index.
constexpr float sweepStart = -2.3561945f;
constexpr float sweepEnd = 2.3561945f;

constexpr float textSize = 10.26f;
constexpr float textTracking = 0.056f;
constexpr juce::uint32 selectedColour = KasmoLookAndFeel::amber;
constexpr juce::uint32 nameColour = KasmoLookAndFeel::mutedGrey;

constexpr juce::uint32 ringColour = KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::amber, 0xb0);
constexpr float ringInset = 1.0f;
constexpr float ringCorner = 8.0f;
constexpr float ringThickness = 1.2f;
} // namespace

SelectorSwitch::SelectorSwitch()
{
    setWantsKeyboardFocus (true);
}

SelectorSwitch::~SelectorSwitch() = default;

juce::Point<float> SelectorSwitch::getKnobCentre() const
{
    return { 0.5f * static_cast<float> (getWidth()), centreYFraction * static_cast<float> (getHeight()) };
}

// With the default radius of 26 the side is 2 * 36.92 + 2 = 75.84 px.
juce::Rectangle<float> SelectorSwitch::getKnobSquare() const
{
    const auto side = 2.0f * (boundsPerRadius * radius) + 2.0f;
    return juce::Rectangle<float> (side, side).withCentre (getKnobCentre());
}

float SelectorSwitch::nameRadius() const
{
    return boundsPerRadius * radius + nameGap;
}

float SelectorSwitch::angleOf (int index) const
{
    const auto n = names.size();

    // The clamp keeps an index outside the names from reading past the table; the formula below
    // needs none to compute an angle.
    if (n == static_cast<int> (std::size (fourNameAngles)))
        return fourNameAngles[juce::jlimit (0, n - 1, index)] * degreesToRadians;

    // The spread is divided by the gaps between names: three names give -80, 0 and 80 degrees,
    // five give steps of 40. One or two names use a divisor of 1, which also avoids dividing by
    // zero for a single name.
    const auto m = n >= 3 ? n - 1 : 1;
    return (static_cast<float> (index) * spreadDegrees / static_cast<float> (m) - spreadDegrees * 0.5f) * degreesToRadians;
}

SelectorSwitch::NameSlot SelectorSwitch::getNameSlot (int index) const
{
    const auto centre = getKnobCentre();
    const auto r2 = nameRadius();

    NameSlot slot;
    slot.angle = angleOf (index);
    // Angles run clockwise from the top and y grows downwards, hence the sine for x and the
    // subtracted cosine for y. Half the box height is taken off so that the box is centred on the
    // arc.
    slot.anchor = { centre.x + std::sin (slot.angle) * r2, centre.y - r2 * std::cos (slot.angle) - boxHeight * 0.5f };

    auto left = slot.anchor.x - boxWidth * 0.5f;

    // The box grows away from the knob: a name on the left ends at its anchor, one on the right
    // begins there.
    if (slot.angle < -sideThreshold)
    {
        left = slot.anchor.x - boxWidth;
        slot.justification = juce::Justification::right;
    }
    else if (slot.angle > sideThreshold)
    {
        left = slot.anchor.x;
        slot.justification = juce::Justification::left;
    }

    slot.box = { left, slot.anchor.y, boxWidth, boxHeight };
    return slot;
}

bool SelectorSwitch::isInNameZone (int index, juce::Point<float> position) const
{
    // Half-open on the right and bottom, like every JUCE rectangle.
    return getNameSlot (index).box.expanded (zoneMargin).contains (position);
}

void SelectorSwitch::paint (juce::Graphics& g)
{
    using namespace zavrin::look;

    const auto nameFont = font (textSize, Weight::Medium, textTracking);

    for (int i = 0; i < names.size(); ++i)
    {
        const auto slot = getNameSlot (i);
        g.setColour (juce::Colour (i == selected ? selectedColour : nameColour));
        drawTextAt (g, names[i].toUpperCase(), nameFont, slot.anchor.x, slot.anchor.y + textBaselineInBox,
                    slot.justification);
    }

    const auto pointer = angleOf (selected);
    // drawKnob() gets the pointer as a fraction of the sweep: 80 degrees gives (80 + 135) / 270,
    // about 0.80, and 0 degrees gives 0.5.
    drawKnob (g, getKnobSquare(), (pointer - sweepStart) / (sweepEnd - sweepStart), sweepStart, sweepEnd,
              juce::Colour (KasmoLookAndFeel::amber), KasmoLookAndFeel::knobStyle());

    if (KeyboardFocus::showsRing (*this))
    {
        g.setColour (juce::Colour (ringColour));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (ringInset), ringCorner, ringThickness);
    }
}

void SelectorSwitch::focusGained (FocusChangeType)
{
    repaint();
}

void SelectorSwitch::focusLost (FocusChangeType)
{
    repaint();
}

bool SelectorSwitch::keyPressed (const juce::KeyPress& key)
{
    const auto n = names.size();
    const auto mods = key.getModifiers();

    // With no names the clamp and the modulo below would have no valid range. Chords with Command,
    // Alt or Ctrl are left to the parent; Shift is not looked at.
    if (n == 0 || mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown())
        return false;

    const auto code = key.getKeyCode();
    // Steps start from a valid index even if `selected` is not one: 7 with three names counts as
    // 2.
    const auto shown = juce::jlimit (0, n - 1, selected);
    int index = -1;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::pageUpKey)
        index = juce::jmin (n - 1, shown + 1);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey || code == juce::KeyPress::pageDownKey)
        index = juce::jmax (0, shown - 1);
    else if (code == juce::KeyPress::homeKey)
        index = 0;
    else if (code == juce::KeyPress::endKey)
        index = n - 1;
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        index = juce::jlimit (0, n - 1, defaultIndex);
    else if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
        index = (shown + 1) % n;
    else
        return false;

    // Compared with `selected`, not with the clamped index, so a key that lands on a valid name
    // also reports when `selected` was out of range.
    if (index != selected && onChange)
        onChange (index);

    // The key counts as used even at the end of the range, where nothing changes, so it does not
    // go on to the parent.
    return true;
}

void SelectorSwitch::mouseDown (const juce::MouseEvent& e)
{
    // Stored before onChange is called, since the owner may change `selected` in there.
    dragStartIndex = selected;
    const auto position = e.position;

    for (int i = 0; i < names.size(); ++i)
    {
        if (isInNameZone (i, position))
        {
            if (onChange)
                onChange (i);

            return;
        }
    }

    if (names.isEmpty())
        return;

    // Names are tested first and win over the knob. The modulo wraps the last name round to the
    // first, which is why an empty list has to return above.
    if (position.getDistanceFrom (getKnobCentre()) < radius && onChange)
        onChange ((selected + 1) % names.size());
}

void SelectorSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (names.isEmpty())
        return;

    // Upward movement is negative in y, so the sign is turned to make it raise the index. Rounding
    // puts the first step at 15 px and the second at 45: 50 px up gives 1.67, so two steps. The
    // distance is the total since mouse-down, so no rounding error builds up between events.
    const auto steps = static_cast<int> (std::round (static_cast<float> (-e.getDistanceFromDragStartY()) / dragStepPixels));
    const auto index = juce::jlimit (0, names.size() - 1, dragStartIndex + steps);

    if (index != selected && onChange)
        onChange (index);
}
