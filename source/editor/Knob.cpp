#include "Knob.h"

#include "KasmoLookAndFeel.h"

#include "zavrin/Look.h"

namespace
{
constexpr float largeRadius = 33.0f;
constexpr float smallRadius = 21.0f;
constexpr float largeTextSize = 10.5f;
constexpr float smallTextSize = 9.5f;
constexpr int largeNameStrip = 20;
constexpr int smallNameStrip = 17;
constexpr int largeValueStrip = 18;
constexpr int smallValueStrip = 16;

// The slider square leaves room for the value arc outside the body.
constexpr float boundsPerRadius = 1.42f;
constexpr float nameScale = 1.14f;
constexpr float valueScale = 1.12f;
constexpr float nameTracking = 0.056f;
constexpr float nameGap = 8.0f;
constexpr float valueGap = 15.0f;

constexpr double rotaryStart = 1.2 * juce::MathConstants<double>::pi;
constexpr double rotaryEnd = 2.8 * juce::MathConstants<double>::pi;
constexpr int dragPixelsForFullRange = 220;
constexpr int readOutMaximumLength = 32;
constexpr int popupHoverTimeoutMs = 2000;

constexpr juce::uint32 nameColour = KasmoLookAndFeel::offWhite;
constexpr juce::uint32 valueColour = KasmoLookAndFeel::withAlpha (KasmoLookAndFeel::offWhite, 0xe0);
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
            const juce::String& name, bool isLarge)
    : param (state.getParameter (parameterId)),
      large (isLarge)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (static_cast<float> (rotaryStart), static_cast<float> (rotaryEnd), true);
    slider.setMouseDragSensitivity (dragPixelsForFullRange);
    slider.setVelocityBasedMode (false);

    if (param != nullptr)
        slider.setDoubleClickReturnValue (true, static_cast<double> (param->convertFrom0to1 (param->getDefaultValue())),
                                          juce::ModifierKeys::altModifier);

    slider.setPopupDisplayEnabled (false, false, nullptr, popupHoverTimeoutMs);
    addAndMakeVisible (slider);

    radius = large ? largeRadius : smallRadius;
    label = name.toUpperCase();

    if (param != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);

    // Installed after the attachment, so that its first update does not call it.
    slider.onValueChange = [this] { updateValueText(); };
    updateValueText();
}

Knob::~Knob() = default;

void Knob::updateValueText()
{
    if (param != nullptr)
        valueText = param->getText (param->convertTo0to1 (static_cast<float> (slider.getValue())), readOutMaximumLength)
                        .substring (0, readOutMaximumLength);

    repaint();
}

void Knob::resized()
{
    const auto h = getHeight();
    const auto top = juce::jmin (h, large ? largeNameStrip : smallNameStrip);
    const auto bottom = juce::jmin (h - top, large ? largeValueStrip : smallValueStrip);
    const auto side = 2.0f * std::ceil (boundsPerRadius * radius) + 2.0f;

    const auto cx = static_cast<float> (getWidth()) * 0.5f;
    const auto cy = static_cast<float> (top) + static_cast<float> (h - top - bottom) * 0.5f;

    slider.setBounds (juce::roundToInt (cx - side * 0.5f), juce::roundToInt (cy - side * 0.5f),
                      juce::roundToInt (side), juce::roundToInt (side));
}

void Knob::paint (juce::Graphics& g)
{
    using namespace zavrin::look;

    const auto s = large ? largeTextSize : smallTextSize;
    const auto centre = slider.getBounds().toFloat().getCentre();

    g.setColour (juce::Colour (nameColour));
    drawTextAt (g, label, font (nameScale * s, Weight::Medium, nameTracking),
                centre.x, centre.y - boundsPerRadius * radius - nameGap, juce::Justification::horizontallyCentred);

    g.setColour (juce::Colour (valueColour));
    drawTextAt (g, valueText, font (valueScale * s, Weight::Regular, 0.0f),
                centre.x, centre.y + boundsPerRadius * radius + valueGap, juce::Justification::horizontallyCentred);
}
