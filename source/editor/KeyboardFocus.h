#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    What the keyboard does across the window's controls, beyond each
    control's own keys.

    A control shows its focus ring only while it has the keyboard focus and
    the keyboard is in use: from any key pressed on a watched control until
    the next mouse press anywhere in the window. A click alone never draws a
    ring, so the window looks the same as long as no key is pressed.

    Space clicks a watched button, as Return already does.

    Message thread only.
*/
class KeyboardFocus : public juce::KeyListener,
                      private juce::MouseListener
{
public:
    /** Listens to the mouse anywhere in the window; the window must outlive it. */
    explicit KeyboardFocus (juce::Component& window);
    ~KeyboardFocus() override;

    /** Takes a control into the keyboard's care; it must outlive this object
        or be forgotten by it first. */
    void watch (juce::Component& control);

    /** True while the keyboard, not the mouse, was used last. */
    bool isKeyboardInUse() const noexcept { return keyboardInUse; }

    /** Whether a control draws its focus ring now: it has the focus and the
        keyboard is in use. Controls and the look-and-feel ask this while
        painting. */
    static bool showsRing (const juce::Component& control);

    /** Marks the keyboard as in use (or not) and repaints the focused
        control. */
    void setKeyboardInUse (bool inUse);

    /** Called for every key a watched control gets, before the control's
        own keyPressed: marks the keyboard as in use, and clicks a button on
        Space. */
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;

private:
    void mouseDown (const juce::MouseEvent&) override;

    juce::Component& window;
    std::vector<juce::Component::SafePointer<juce::Component>> controls;
    bool keyboardInUse = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocus)
};
