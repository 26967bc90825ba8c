#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/**
    The Standalone application: the framework's own, but with its settings
    file read only when it is one the framework can read, and with its own
    windows (title bar, Options, the muted-input banner, the audio settings)
    drawn at the desktop's scale, as the plug-in's window is.

    The framework scales the Standalone's windows by the display's scale as it
    finds it, which knows nothing of GDK_SCALE, QT_SCALE_FACTOR or Xft.dpi:
    the rest of the desktop's scale becomes the framework's global scale.
*/
class KasmoStandaloneApp : public juce::JUCEApplication
{
public:
    KasmoStandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
