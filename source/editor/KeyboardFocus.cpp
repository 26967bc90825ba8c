/*
 * Keeps one flag, set by keys on watched controls and cleared by mouse presses, and copies it into
 * a property on each control. Painting code can then ask showsRing with only the control at hand.
 */
#include "KeyboardFocus.h"

namespace
{
const juce::Identifier keyboardInUseProperty ("keyboardInUse");
} // namespace

KeyboardFocus::KeyboardFocus (juce::Component& windowToWatch)
    : window (windowToWatch)
{
    window.addMouseListener (this, true);
}

KeyboardFocus::~KeyboardFocus()
{
    window.removeMouseListener (this);

    for (auto& control : controls)
        if (control != nullptr)
            control->removeKeyListener (this);
}

void KeyboardFocus::watch (juce::Component& control)
{
    control.addKeyListener (this);
    control.getProperties().set (keyboardInUseProperty, keyboardInUse);
    controls.emplace_back (&control);
}

bool KeyboardFocus::showsRing (const juce::Component& control)
{
    return control.hasKeyboardFocus (false) && static_cast<bool> (control.getProperties()[keyboardInUseProperty]);
}

void KeyboardFocus::setKeyboardInUse (bool inUse)
{
    if (inUse == keyboardInUse)
        return;

    keyboardInUse = inUse;

    for (auto& control : controls)
    {
        if (control == nullptr)
            continue;

        // Every control gets the new value, so the ring follows when focus moves later; only the
        // focused one can change its look now.
        control->getProperties().set (keyboardInUseProperty, inUse);

        if (control->hasKeyboardFocus (false))
            control->repaint();
    }
}

bool KeyboardFocus::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Called before the control's own keyPressed, for every key it gets.
    setKeyboardInUse (true);

    if (key == juce::KeyPress::spaceKey)
    {
        // Returning true consumes the key, so the button doesn't handle it again; any other key
        // goes on to the control.
        if (auto* button = dynamic_cast<juce::Button*> (origin); button != nullptr && button->isEnabled())
        {
            button->triggerClick();
            return true;
        }
    }

    return false;
}

void KeyboardFocus::mouseDown (const juce::MouseEvent&)
{
    setKeyboardInUse (false);
}
