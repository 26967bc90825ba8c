/*
 * Checks the Knob component against a real KasmoEchoProcessor: where its slider sits, how it is
 * set up, how parameter, slider and read-out stay in step, how the mouse turns it, and what is
 * left of it when no parameter stands behind it. Each test creates its processor before its knobs,
 * so the knobs are destroyed first, while the parameter state they were given still exists. No
 * test runs a message loop: a change must have arrived by the time the call that made it returns.
 */
#include "EditorTestSupport.h"

#include "KasmoEchoProcessor.h"
#include "KasmoLookAndFeel.h"
#include "Knob.h"

#include <gtest/gtest.h>

namespace
{
// Takes the value in the parameter's own units, such as 1500 for milliseconds, and converts it to
// the 0 to 1 scale the host uses. The id must name an existing parameter, as the pointer is used
// without a check.
void setFromHost (KasmoEchoProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (Knob, SliderSquareSitsBetweenTheNameAndValueStrips)
{
    KasmoEchoProcessor processor;

    struct Case
    {
        bool large;
        int w, h;
        juce::Rectangle<int> square;
    };

    // The square is centred across the knob: (144 - 96) / 2 = 24, and (115 - 62) / 2 = 26.5, which
    // becomes 26. In the short cases it is centred on what little the strips leave, so its top
    // goes negative: at 144 x 15 its centre lies at -33 + 48 = 15, the knob's bottom edge.
    const Case cases[] = {
        { true, 144, 190, { 24, 48, 96, 96 } },
        { false, 115, 140, { 26, 40, 62, 62 } },
        // Shorter than its strips: the name strip takes all, the square keeps its size.
        { true, 144, 15, { 24, -33, 96, 96 } },
        { true, 144, 30, { 24, -28, 96, 96 } },
        { false, 115, 20, { 26, -14, 62, 62 } },
    };

    for (const auto& c : cases)
    {
        Knob knob (processor.apvts, "mix", "Mix", c.large);
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.slider.getBounds(), c.square) << c.w << " x " << c.h;
    }
}

TEST (Knob, SetsUpARotaryDragControlWithoutTextOrPopup)
{
    KasmoEchoProcessor processor;
    Knob knob (processor.apvts, "time", "Time", true);

    EXPECT_EQ (knob.getLabel(), "TIME");
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.slider.getVelocityBasedMode());

    // JUCE measures these angles clockwise from the top. The two ends lie 0.8 pi either side of 2
    // pi, so mid-travel points straight up and the sweep is 1.6 pi, or 288 degrees.
    const auto rotary = knob.slider.getRotaryParameters();
    EXPECT_NEAR (rotary.startAngleRadians, 1.2f * juce::MathConstants<float>::pi, 1.0e-5f);
    EXPECT_NEAR (rotary.endAngleRadians, 2.8f * juce::MathConstants<float>::pi, 1.0e-5f);
    EXPECT_TRUE (rotary.stopAtEnd);

    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_NEAR (knob.slider.getDoubleClickReturnValue(), 375.0, 1.0e-3);
    EXPECT_NEAR (knob.slider.getMinimum(), 10.0, 1.0e-6);
    EXPECT_NEAR (knob.slider.getMaximum(), 2000.0, 1.0e-6);
    // The skewed range puts 400 ms at mid-travel.
    EXPECT_NEAR (knob.slider.proportionOfLengthToValue (0.5), 400.0, 0.05);
}

TEST (Knob, ReadOutFollowsTheParameterBothWays)
{
    KasmoEchoProcessor processor;
    Knob time (processor.apvts, "time", "Time", true);
    Knob drive (processor.apvts, "drive", "Dry Drive", false);
    Knob output (processor.apvts, "output", "Output", false);

    // Filled at construction, before anyone touches the knob.
    EXPECT_EQ (time.getValueText(), "375 ms");
    EXPECT_EQ (drive.getValueText(), "Off");
    EXPECT_EQ (output.getValueText(), "0.0 dB");

    // The host's direction: the parameter is set, and slider and text must both follow. 1500 ms
    // also crosses into the read-out's seconds format.
    setFromHost (processor, "time", 1500.0f);
    EXPECT_NEAR (time.slider.getValue(), 1500.0, 0.01);
    EXPECT_EQ (time.getValueText(), "1.50 s");

    // The user's direction. The synchronous notification runs the slider's listeners before
    // setValue returns, so the parameter can be read on the next line.
    drive.slider.setValue (0.35, juce::sendNotificationSync);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("drive")->load(), 0.35f, 1.0e-6f);
    EXPECT_EQ (drive.getValueText(), "35%");
}

TEST (Knob, DragOf220PixelsCoversTheRangeAndAltClickResets)
{
    KasmoEchoProcessor processor;
    KasmoLookAndFeel lf;
    Knob knob (processor.apvts, "mix", "Mix", true);
    knob.setLookAndFeel (&lf);
    knob.setSize (144, 190);
    auto& slider = knob.slider;
    // Starting from 0 makes the value equal to the share of the 220 pixels covered: 110 / 220 =
    // 0.5.
    setFromHost (processor, "mix", 0.0f);

    const juce::Point<float> down (48.0f, 48.0f);
    slider.mouseDown (editortest::mouseAt (slider, down));
    // Every drag is given the same press point, so distances are totals and do not add up from one
    // event to the next.
    slider.mouseDrag (editortest::mouseAt (slider, down.translated (0.0f, -110.0f), down));
    EXPECT_NEAR (slider.getValue(), 0.5, 1.0e-3);
    slider.mouseDrag (editortest::mouseAt (slider, down.translated (0.0f, -220.0f), down));
    EXPECT_NEAR (slider.getValue(), 1.0, 1.0e-6);
    // 400 pixels would be 1.82 times the range; the value has to stop at the end.
    slider.mouseDrag (editortest::mouseAt (slider, down.translated (0.0f, -400.0f), down));
    EXPECT_NEAR (slider.getValue(), 1.0, 1.0e-6);
    slider.mouseUp (editortest::mouseAt (slider, down.translated (0.0f, -400.0f), down));
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("mix")->load(), 1.0f, 1.0e-6f);
    EXPECT_EQ (knob.getValueText(), "100%");

    // A click with Alt held returns to the default.
    const auto now = juce::Time::getCurrentTime();
    // Built by hand to carry the Alt flag. Position and press point are the same and the last
    // argument is false, which makes it a click and not a drag.
    const juce::MouseEvent altClick (juce::Desktop::getInstance().getMainMouseSource(), down,
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier),
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &slider, &slider, now, down, now, 1, false);
    slider.mouseDown (altClick);
    slider.mouseUp (altClick);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("mix")->load(), 0.3f, 1.0e-6f);
    EXPECT_EQ (knob.getValueText(), "30%");

    // The component does not own its look-and-feel, so the pointer is cleared while both objects
    // are still alive.
    knob.setLookAndFeel (nullptr);
}

TEST (Knob, UnknownParameterGivesAnInertKnob)
{
    KasmoEchoProcessor processor;
    Knob knob (processor.apvts, "nothing", "Nothing", false);
    knob.setSize (115, 140);
    // Sent synchronously, so the empty text checked next is not just an update still waiting to be
    // delivered.
    knob.slider.setValue (0.7, juce::sendNotificationSync);

    EXPECT_TRUE (knob.getValueText().isEmpty());
    // Taking the snapshot runs the paint code, which must cope with having no parameter.
    const auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 115);

    // Nothing for the keyboard or a menu to set either.
    EXPECT_FALSE (knob.getWantsKeyboardFocus());
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (knob.createMenu().getNumItems(), 0);
    knob.openField();
    EXPECT_FALSE (knob.isFieldOpen());
}

TEST (Knob, TextsAreCentredOnTheSliderNotTheKnob)
{
    KasmoEchoProcessor processor;
    KasmoLookAndFeel lf;
    Knob knob (processor.apvts, "wobble", "Wobble", false);
    knob.setSize (115, 140);

    // Move the slider off the knob's centre: the texts follow it.
    knob.slider.setBounds (10, 40, 62, 62);
    juce::Image image (juce::Image::ARGB, 115, 140, true);
    {
        juce::Graphics g (image);
        // Calling paint directly leaves out child components, so the slider adds no ink of its
        // own.
        knob.paint (g);
    }

    // Name above the slider (baseline 71 - 29.82 - 8 = 33.18), value below (71 + 29.82 + 15 = 115.82).
    const auto name = editortest::inkBounds (image.getClippedImage ({ 0, 0, 115, 40 }));
    const auto value = editortest::inkBounds (image.getClippedImage ({ 0, 100, 115, 40 }));
    EXPECT_NEAR (static_cast<float> (name.getX() + name.getRight()) * 0.5f, 41.0f, 1.5f);
    EXPECT_NEAR (static_cast<float> (value.getX() + value.getRight()) * 0.5f, 41.0f, 1.5f);
    EXPECT_NEAR (name.getBottom(), 33, 1);
    // The clipped image starts at row 100, so that is added back to get the knob's coordinates.
    EXPECT_NEAR (value.getBottom() + 100, 116, 1);
}
