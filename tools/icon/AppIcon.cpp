#include "AppIcon.h"

#include "KasmoLookAndFeel.h"
#include "zavrin/Look.h"

namespace
{
// Fractions of the icon's size.
constexpr float tileMargin = 1.0f / 16.0f;
constexpr float tileCorner = 0.18f;
constexpr float knobMargin = 0.1f;

// The knob stands where the window's knobs sit at a generous setting, and
// sweeps as they do, from seven to five o'clock.
constexpr float knobSetting = 0.7f;
constexpr float sweepStart = 1.2f * juce::MathConstants<float>::pi;
constexpr float sweepEnd = 2.8f * juce::MathConstants<float>::pi;

constexpr juce::uint32 tileOutline = KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::white, 0x1a);
} // namespace

const std::vector<int>& AppIcon::sizes()
{
    static const std::vector<int> all { 16, 22, 24, 32, 48, 64, 128, 256, 512 };
    return all;
}

juce::Image AppIcon::draw (int size)
{
    const auto side = static_cast<float> (size);
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);

    const auto tile = juce::Rectangle<float> (side, side).reduced (juce::jmax (1.0f, tileMargin * side));
    const auto corner = tileCorner * tile.getWidth();

    g.setGradientFill (juce::ColourGradient (juce::Colour (KasmoLookAndFeel::backgroundTop), 0.0f, tile.getY(),
                                             juce::Colour (KasmoLookAndFeel::backgroundBottom), 0.0f, tile.getBottom(), false));
    g.fillRoundedRectangle (tile, corner);
    g.setColour (juce::Colour (tileOutline));
    g.drawRoundedRectangle (tile.reduced (0.5f), corner, 1.0f);

    // The body sits as far inside the arc as on the window's large knobs (2 px of a radius of about 21).
    const auto knob = tile.reduced (knobMargin * side);
    zavrin::look::drawKnob (g, knob, knobSetting, sweepStart, sweepEnd, juce::Colour (KasmoLookAndFeel::amber),
                            KasmoLookAndFeel::knobStyle(), knob.getWidth() / 30.0f, true);
    return image;
}

juce::String AppIcon::writeTheme (const juce::File& folder, const juce::String& name)
{
    juce::PNGImageFormat png;

    for (const auto size : sizes())
    {
        const auto apps = folder.getChildFile (juce::String (size) + "x" + juce::String (size)).getChildFile ("apps");
        const auto file = apps.getChildFile (name + ".png");

        if (! apps.createDirectory())
            return "cannot create " + apps.getFullPathName();

        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! png.writeImageToStream (draw (size), out))
            return "cannot write " + file.getFullPathName();
    }

    return {};
}
