#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    A rotary selector: a knob whose pointer points at one of several names set
    out on an arc above it.

    The user picks a name by clicking it, steps to the next one by clicking the
    knob's middle, or drags up and down in 30 px steps. The switch only reports
    the pick through onChange; it never changes `selected` itself, the owner
    does. Used on the message thread only.

    It takes the keyboard focus: the arrows and Page Up and Down pick the
    name beside the shown one, Home and End the first and the last, Delete
    and Backspace the default, and Space and Return step to the next name as
    a click on the knob's middle does.
*/
class SelectorSwitch : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    SelectorSwitch();
    ~SelectorSwitch() override;

    /** Draws the names (the selected one highlighted) and the knob pointing at it. */
    void paint (juce::Graphics&) override;

    /** Picks a name under the mouse, or steps to the next name on the knob's middle. */
    void mouseDown (const juce::MouseEvent&) override;

    /** Picks the name 30 px per step above or below the one shown at mouse-down. */
    void mouseDrag (const juce::MouseEvent&) override;

    /** The switch's keys; see the class description. */
    bool keyPressed (const juce::KeyPress&) override;

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** The choices in index order, shown in capitals. */
    juce::StringArray names;

    /** The index shown as chosen; set by the owner, who then repaints the switch. */
    int selected = 0;

    /** Called with the index the user picked; may be empty. */
    std::function<void (int)> onChange;

    /** The knob's nominal radius in pixels; all geometry follows from it and the size. */
    float radius = 26.0f;

    /** The index that Delete and Backspace pick. */
    int defaultIndex = 0;

    /** The value of `selected` at the last mouse-down. */
    int dragStartIndex = 0;

    /** Where name i sits: its text anchor, its label box and which side of the
        anchor the text lies on. */
    struct NameSlot
    {
        float angle = 0.0f;         ///< radians, clockwise from 12 o'clock
        juce::Point<float> anchor;  ///< x of the text anchor, y of the box top
        juce::Rectangle<float> box; ///< the 52 × 14 label box
        juce::Justification justification { juce::Justification::horizontallyCentred };
    };

    /** The centre of the knob in local coordinates. */
    juce::Point<float> getKnobCentre() const;

    /** The square the knob is drawn in. */
    juce::Rectangle<float> getKnobSquare() const;

    /** The layout of name i with the current size, radius and number of names. */
    NameSlot getNameSlot (int index) const;

    /** The angle of name i in radians (the pointer angle when i is selected). */
    float angleOf (int index) const;

    /** True if (x, y) lies in the click zone of name i: its label box grown by 4 px. */
    bool isInNameZone (int index, juce::Point<float> position) const;

private:
    float nameRadius() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorSwitch)
};
