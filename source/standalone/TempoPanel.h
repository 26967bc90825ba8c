#pragma once

#include "StandaloneTempo.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The Standalone's tempo control, in the framework's look beside its audio
    settings: a field for the tempo in BPM (applied on Enter or when the
    field loses the focus; Escape brings back the tempo in use, and closes a
    dialog around the panel), a Tap button, and a line that says which tempo
    Sync follows.

    A text that is no tempo leaves the tempo as it was and says so on that
    line. When the window around the panel takes the keyboard focus, the
    field takes it over, so that a tempo can be typed at once. Message
    thread only.
*/
class TempoPanel : public juce::Component,
                   private juce::ChangeListener,
                   private juce::FocusChangeListener
{
public:
    explicit TempoPanel (StandaloneTempo&);
    ~TempoPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int panelWidth = 400;
    static constexpr int panelHeight = 104;

    /** What the line under the field says now. */
    juce::String getStatusText() const { return status.getText(); }

    /** The tempo field and the Tap button, as the user reaches them. */
    juce::TextEditor& getField() noexcept { return field; }
    juce::TextButton& getTapButton() noexcept { return tapButton; }

    /** The line for a tempo and its source. */
    static juce::String describe (const StandaloneTempo&);

    /** The item of the Options menu that opens the panel, with the tempo in
        use: "Tempo: 120 BPM...", "Tempo: 90 BPM (JACK transport)...". */
    static juce::String menuItemText (const StandaloneTempo&);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { showTempo (false); }
    void globalFocusChanged (juce::Component* focused) override;
    void apply();
    void showTempo (bool replaceField);

    StandaloneTempo& tempo;
    juce::Label title { {}, "Tempo" };
    juce::TextEditor field;
    juce::Label unit { {}, "BPM" };
    juce::TextButton tapButton { "Tap" };
    juce::Label status;
    juce::String shownInField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoPanel)
};
