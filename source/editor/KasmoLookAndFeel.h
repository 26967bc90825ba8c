#pragma once

#include "zavrin/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The plug-in's look-and-feel: rotary sliders draw as the kit's knob, text
    buttons as pill-shaped toggles with an indicator dot, and labels keep the
    font their owner gave them.

    The editor owns one and installs it on itself, so every child inherits it.
    Used on the message thread only.
*/
class KasmoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Keeps the V4 colour scheme except for label text and slider text-box outlines. */
    KasmoLookAndFeel();
    ~KasmoLookAndFeel() override = default;

    /** The pill: fill by toggle state, a white overlay while hovered or pressed,
        an outline and the indicator dot. The background colour is ignored. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The button's text in capitals, centred right of the indicator dot. */
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The label's own font, unchanged. */
    juce::Font getLabelFont (juce::Label&) override;

    /** The kit's knob; the accent comes from the slider's "accent" property
        (an ARGB integer) when it has one. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** The knob colours shared by every knob and the character switch. */
    static zavrin::look::KnobStyle knobStyle();

    /** The warm amber used for accents, highlights and the lamp. */
    static constexpr juce::uint32 amber = 0xffe8a07e;

    /** The rest of the window's palette: the background's gradient from top
        to bottom, and the three colours of its texts. */
    static constexpr juce::uint32 backgroundTop = 0xff2e2426;
    static constexpr juce::uint32 backgroundBottom = 0xff140f10;
    static constexpr juce::uint32 lightText = 0xfff3e6e1;
    static constexpr juce::uint32 offWhite = 0xffeee7e3;
    static constexpr juce::uint32 mutedGrey = 0xffa0959f;

    /** The lamp's rosier red, which Dry Drive tints the amber towards. */
    static constexpr juce::uint32 rosyRed = 0xffe07a72;

    /** The white and black of the translucent shades, lines and fills. */
    static constexpr juce::uint32 white = 0xffffffff;
    static constexpr juce::uint32 black = 0xff000000;

    /** A palette colour at another opacity, from 0 (clear) to 255 (opaque). */
    static constexpr juce::uint32 withAlpha (juce::uint32 colour, juce::uint32 alpha) noexcept
    {
        return (alpha << 24) | (colour & 0x00ffffffu);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KasmoLookAndFeel)
};
