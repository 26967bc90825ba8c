#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    A labelled rotary control bound to one parameter: the parameter's name in
    capitals above the knob, its own value text below it.

    The knob body is the slider, drawn by the inherited look-and-feel. Lives on
    the message thread; host changes reach it through the slider attachment.
*/
class Knob : public juce::Component
{
public:
    /** Binds a new knob to the parameter with the given ID.

        @param state        the processor's parameter tree; it must outlive the knob
        @param parameterId  the parameter to bind; an unknown ID gives an unbound,
                            inert knob with an empty read-out
        @param name         the display name, in any case (shown in capitals)
        @param isLarge      true for the upper-row size, false for the lower row
    */
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
          const juce::String& name, bool isLarge);
    ~Knob() override;

    /** Draws the name and the value read-out around the slider. */
    void paint (juce::Graphics&) override;

    /** Places the slider's square between the name and value strips. */
    void resized() override;

    /** The rotary control; public so that the owner can give it a tooltip. */
    juce::Slider slider;

    /** The current read-out, the parameter's own value text (for tests and tools). */
    const juce::String& getValueText() const noexcept { return valueText; }

    /** The name as shown, in capitals. */
    const juce::String& getLabel() const noexcept { return label; }

private:
    void updateValueText();

    juce::RangedAudioParameter* param = nullptr;
    juce::String label;
    juce::String valueText;
    float radius = 21.0f;
    bool large = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
