#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    A labelled rotary control bound to one parameter: the parameter's name in
    capitals above the knob, its own value text below it.

    The knob body is the slider, drawn by the inherited look-and-feel. Lives on
    the message thread; host changes reach it through the slider attachment.

    The knob takes the keyboard focus: arrows step (Shift for fine steps),
    Page Up and Page Down take coarse steps, Home and End go to the ends,
    Delete and Backspace back to the default, and Return opens a field for an
    exact value. A right click shows its menu: "Type a value…", the default,
    and the host's own items for the parameter where the host offers them.
    Every change from the keyboard, the field or the menu reaches the host as
    one change gesture, as a drag does.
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

    /** Draws the name and the value read-out around the slider, and the focus
        ring while the keyboard is in use. */
    void paint (juce::Graphics&) override;

    /** Places the slider's square between the name and value strips. */
    void resized() override;

    /** The knob's keys; see the class description. */
    bool keyPressed (const juce::KeyPress&) override;

    /** A right click anywhere on the knob shows its menu. */
    void mouseDown (const juce::MouseEvent&) override;

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** The rotary control: a slider that leaves right clicks to the knob's menu. */
    class Dial : public juce::Slider
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

        /** What a right click does. */
        std::function<void()> onMenu;

    private:
        bool menuPress = false;
    };

    /** The field for an exact value: a text editor that, while empty, says
        why the text before could not be read, focus or not. */
    class Field : public juce::TextEditor
    {
    public:
        void paintOverChildren (juce::Graphics&) override;

        /** Shown while the field is empty; typing clears it. */
        void setProblem (const juce::String&);
        const juce::String& getProblem() const noexcept { return problem; }

    private:
        juce::String problem;
    };

    /** The rotary control; public so that the owner can give it a tooltip. */
    Dial slider;

    /** The current read-out, the parameter's own value text (for tests and tools). */
    const juce::String& getValueText() const noexcept { return valueText; }

    /** The name as shown, in capitals. */
    const juce::String& getLabel() const noexcept { return label; }

    /** The knob's menu as a right click shows it. */
    juce::PopupMenu createMenu();

    /** Opens the field for an exact value over the read-out, with the current
        text selected, and gives it the keyboard focus. */
    void openField();

    /** The field for an exact value (hidden while closed). */
    Field& getField() noexcept { return field; }
    bool isFieldOpen() const noexcept { return field.isVisible(); }

    /** What Return in the field does: sets the parameter to the typed value
        and closes the field, or keeps both and says so in the field when the
        text cannot be read. True when the value was taken. */
    bool applyField();

    /** What Escape in the field does: closes it and changes nothing. */
    void cancelField();

private:
    void updateValueText();
    void showMenu();
    void closeField (bool returnFocus);
    juce::Rectangle<int> fieldArea() const;
    float valueBaseline() const;

    /** Sets the parameter inside one change gesture, as a drag does. */
    void setNormalised (float value);

    /** The normalised value a step of some size away from the current one. */
    float stepped (int direction, float continuousStep, int discreteSteps) const;

    juce::RangedAudioParameter* param = nullptr;
    juce::String label;
    juce::String valueText;
    float radius = 21.0f;
    bool large = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    Field field;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
