#pragma once

#include "KasmoEchoProcessor.h"
#include "KasmoLookAndFeel.h"
#include "Knob.h"
#include "SelectorSwitch.h"

#include "zavrin/ScaledWindowConstrainer.h"
#include "zavrin/VersionTag.h"
#include "zavrin/WindowScale.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The plug-in's window: a fixed 860 × 530 editor with ten knobs, the
    character switch, the Sync and Ping-Pong toggles, the delay-time read-out,
    the warm lamp and the version tag.

    The design is laid out once, at 860 × 530, and the whole window is drawn
    as one picture at a scale: the host's scale, or else the desktop's, times
    the zoom the user chose from the menu of a right click on the background
    (remembered per user). A size that a host or a window manager gives the
    window becomes a zoom that fits the design into it; nothing is laid out
    again.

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

    /** Lays the controls out at the fixed size. Any other size, from a host
        or a window manager, is taken as a zoom instead: the window is drawn at
        the scale that fits it and keeps its own size. */
    void resized() override;

    /** Takes the scale a host hands the window (1 when it gives none, as
        the framework's wrappers do) in place of the desktop's. */
    void setScaleFactor (float newScale) override;

    /** A right click on the background opens the zoom menu. */
    void mouseDown (const juce::MouseEvent&) override;

    /** Shows the current character, the time or division knob, the read-out
        and the lamp's glow; repaints only what changed. */
    void timerCallback() override;

    static constexpr int windowWidth = 860;
    static constexpr int windowHeight = 530;

    /** The user's zoom or the one a host's resize gave, 1 for 100 %. */
    double getZoom() const noexcept { return windowScale.getZoom(); }

    /** Draws the window at a zoom, tells the host of the new size and
        remembers the zoom for new windows: what a choice from the menu does. */
    void chooseZoom (double zoom);

    /** The zoom menu, with the current zoom marked: what a right click on
        the background shows. */
    juce::PopupMenu createZoomMenu();

    /** The scale at which the window is seen on screen. */
    double getScaleOnScreen() const noexcept { return windowScale.getOnScreen(); }

private:
    friend struct EditorAccess;

    void applyScale();
    void fitToSize();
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

    zavrin::WindowScale windowScale;
    zavrin::ScaledWindowConstrainer constrainer { windowWidth, windowHeight };
    bool fittingToSize = false;
    /** Why the last zoom chosen could not be remembered; empty when it was. */
    juce::String zoomNotSaved;

    // Declared last, so it is destroyed first.
    zavrin::VersionTag versionTag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KasmoEchoEditor)
};
