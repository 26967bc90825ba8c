#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/** Helpers shared by the window's tests: synthetic mouse events and pixel probes. */
namespace editortest
{

/** A left-button mouse event on a component, at a position in its own
    coordinates, for a press that went down at downPosition. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, 1,
                             position != downPosition);
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    return mouseAt (component, position, position);
}

/** The largest difference of the four 8-bit channels of two colours. */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

/** Expects a pixel to be within tolerance of a colour, on every channel. */
inline void expectPixel (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    EXPECT_LE (channelDistance (actual, expected), tolerance)
        << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
        << ", expected " << expected.toDisplayString (true);
}

/** True if some pixel inside area is within tolerance of a colour's RGB (any alpha above 0x80). */
inline bool containsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (p.getAlpha() > 0x80 && channelDistance (p.withAlpha (colour.getAlpha()), colour) <= tolerance)
                return true;
        }

    return false;
}

/** The columns and rows that hold any pixel with alpha above threshold; empty when none. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, int threshold = 0x40)
{
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > threshold)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    if (right < 0)
        return {};

    return juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

/** True if two images of the same size hold the same pixels. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

} // namespace editortest
