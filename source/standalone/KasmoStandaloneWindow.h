#pragma once

#include "StandaloneTempo.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/**
    The Standalone's main window: the framework's, with a tempo for Sync.
    Its Options menu holds the framework's items and "Tempo", which opens the
    tempo control (TempoPanel) in a dialog beside the audio settings'.

    The window gives its processor the tempo (StandaloneTempo) from the
    start, and again to the new processor after "Reset to default state".

    Message thread only.
*/
class KasmoStandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    KasmoStandaloneWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings);
    ~KasmoStandaloneWindow() override;

    StandaloneTempo& getTempo() noexcept { return tempo; }

private:
    enum MenuItem
    {
        // The framework's own items keep their numbers.
        audioSettings = 1,
        saveState = 2,
        loadState = 3,
        resetState = 4,
        tempoSettings = 100
    };

    /** The Options button. */
    void buttonClicked (juce::Button*) override;
    void handleOptionsChoice (int item);
    void showTempoDialog();

    StandaloneTempo tempo;
    juce::Component::SafePointer<juce::DialogWindow> tempoDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KasmoStandaloneWindow)
};
