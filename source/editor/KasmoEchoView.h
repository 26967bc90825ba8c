#pragma once

#include "KasmoEchoProcessor.h"
#include "KeyboardFocus.h"
#include "Knob.h"
#include "PresetBar.h"
#include "SelectorSwitch.h"

#include "zavrin/VersionTag.h"

#include <cstdint>
#include <functional>

/**
    The design of the plug-in's window: a fixed 860 × 530 face with ten
    knobs, the character switch, the Sync and Ping-Pong toggles, the
    delay-time read-out, the warm lamp, the preset bar and the version tag. It is laid out
    once, at that size; the editor around it (KasmoEchoEditor) draws it at a
    scale.

    Everything runs on the message thread. A 30 Hz timer brings the view up
    to date with the processor and repaints only the small areas whose content
    changed; the view never repaints itself whole.
*/
class KasmoEchoView : public juce::Component,
                      public juce::Timer
{
public:
    /** Builds the view for a processor that outlives it; message thread only. */
    explicit KasmoEchoView (KasmoEchoProcessor&);
    ~KasmoEchoView() override;

    /** Paints the artwork behind the controls. */
    void paint (juce::Graphics&) override;

    /** Lays the controls out at the fixed size. */
    void resized() override;

    /** A right click on the background asks for the window's menu. */
    void mouseDown (const juce::MouseEvent&) override;

    /** Tab and Shift-Tab while the background holds the focus go to the
        first and the last control; between the controls the framework's
        traversal takes them round in reading order. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Shows the current character, the time or division knob, the read-out
        and the lamp's glow; repaints only what changed.

        The read-out shows the time the last chunk used while chunks run.
        When none ran since the last tick (a stopped or deactivated host, a
        state just loaded, a window opened before the first block), it shows
        the time the loop would use for the parameters as they are and the
        last tempo the host gave, so that it never contradicts the knobs. */
    void timerCallback() override;

    static constexpr int designWidth = 860;
    static constexpr int designHeight = 530;

    /** The two colours of the background's gradient, top to bottom. */
    static juce::ColourGradient backgroundGradient (float top, float bottom);

    /** What a right click on the background does. */
    std::function<void()> onBackgroundMenu;

private:
    friend struct EditorAccess;

    void setCharacter (int index);
    void paintLamp (juce::Graphics&) const;
    void paintMakersMark (juce::Graphics&) const;

    KasmoEchoProcessor& audioProcessor;

    Knob timeKnob;
    Knob divisionKnob;
    Knob feedbackKnob;
    Knob warmthKnob;
    Knob mixKnob;
    Knob driveKnob;
    Knob toneKnob;
    Knob lowCutKnob;
    Knob wobbleKnob;
    Knob outputKnob;

    SelectorSwitch characterSwitch;
    PresetBar presetBar;

    int lastToggleBits = -1;
    juce::TextButton syncButton { "Sync" };
    juce::TextButton pingPongButton { "Ping-Pong" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> pingPongAttachment;

    juce::Rectangle<float> lampArea;
    juce::Rectangle<float> timeArea;
    juce::Rectangle<float> characterArea;
    juce::Rectangle<float> modeArea;

    float warmGlow = 0.0f;
    float driveGlow = 0.0f;
    int lastCharacter = -1;
    juce::String timeText;
    /** The processor's chunk count at the last tick: unchanged means that
        no chunk ran since, and the read-out works the time out itself. */
    std::uint32_t lastChunkCount = 0;

    KeyboardFocus keyboardFocus { *this };

    // Declared last, so it is destroyed first.
    zavrin::VersionTag versionTag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KasmoEchoView)
};
