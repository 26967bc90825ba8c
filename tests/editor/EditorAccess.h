/*
 * Gives tests references to the view's controls and copies of its areas and glow levels. A test
 * builds one from a live editor, runs the view's timer callback, then reads the result here;
 * nothing is cached, so a later read sees later state.
 */
#pragma once

#include "KasmoEchoEditor.h"

/** Reaches the private parts of the editor's design for the tests. */
struct EditorAccess
{
    explicit EditorAccess (KasmoEchoEditor& e) : editor (e.getView()) {}

    /* Held by reference, so this object must not be used after the view is gone. */
    KasmoEchoView& editor;

    /* The index runs from 0 to 9 and is not checked. Places 0 and 1 are the time and division
       knobs, which share one spot in the window. */
    Knob& knob (int index) const
    {
        Knob* knobs[] = { &editor.timeKnob, &editor.divisionKnob, &editor.feedbackKnob, &editor.warmthKnob,
                          &editor.mixKnob, &editor.driveKnob, &editor.toneKnob, &editor.lowCutKnob,
                          &editor.wobbleKnob, &editor.outputKnob };
        return *knobs[index];
    }

    Knob& timeKnob() const { return editor.timeKnob; }
    Knob& divisionKnob() const { return editor.divisionKnob; }
    SelectorSwitch& characterSwitch() const { return editor.characterSwitch; }
    juce::TextButton& syncButton() const { return editor.syncButton; }
    juce::TextButton& pingPongButton() const { return editor.pingPongButton; }
    juce::Rectangle<float> lampArea() const { return editor.lampArea; }
    juce::Rectangle<float> timeArea() const { return editor.timeArea; }
    juce::Rectangle<float> characterArea() const { return editor.characterArea; }
    juce::Rectangle<float> modeArea() const { return editor.modeArea; }
    const juce::String& timeText() const { return editor.timeText; }
    float warmGlow() const { return editor.warmGlow; }
    float driveGlow() const { return editor.driveGlow; }
    zavrin::VersionTag& versionTag() const { return editor.versionTag; }
    PresetBar& presetBar() const { return editor.presetBar; }
    KeyboardFocus& keyboardFocus() const { return editor.keyboardFocus; }
};
