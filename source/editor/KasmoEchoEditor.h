#pragma once

#include "KasmoEchoProcessor.h"
#include "KasmoLookAndFeel.h"
#include "Knob.h"
#include "SelectorSwitch.h"

#include "zavrin/VersionTag.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The plug-in's window: a fixed 860 × 530 editor with ten knobs, the
    character switch, the Sync and Ping-Pong toggles, the delay-time read-out,
    the warm lamp and the version tag.

    Everything runs on the message thread. A 30 Hz timer brings the window up
    to date with the processor and repaints only the small areas whose content
    changed; the editor never repaints itself whole.
*/
class KasmoEchoEditor : public juce::AudioProcessorEditor,
                        public juce::Timer
{
public:
    /** Builds the window for a processor that outlives it; message thread only. */
    explicit KasmoEchoEditor (KasmoEchoProcessor&);
    ~KasmoEchoEditor() override;

    /** Paints the artwork behind the controls. */
    void paint (juce::Graphics&) override;

    /** Lays the controls out at the fixed size. */
    void resized() override;

    /** Shows the current character, the time or division knob, the read-out
        and the lamp's glow; repaints only what changed. */
    void timerCallback() override;

    static constexpr int windowWidth = 860;
    static constexpr int windowHeight = 530;

private:
    friend struct EditorAccess;

    void setCharacter (int index);
    void paintLamp (juce::Graphics&) const;
    void paintMakersMark (juce::Graphics&) const;

    KasmoEchoProcessor& audioProcessor;
    KasmoLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;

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

    // Declared last, so it is destroyed first.
    zavrin::VersionTag versionTag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KasmoEchoEditor)
};
