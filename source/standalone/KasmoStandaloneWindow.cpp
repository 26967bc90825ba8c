/*
 * Builds the Options menu, acts on the item chosen and keeps one tempo attached to whichever
 * processor the window holds. The tempo is attached in the constructor, moved from the old
 * processor to the new one on a reset, and taken back in the destructor. The tempo dialog shows
 * that same tempo object, so it must not outlive the window.
 */
#include "KasmoStandaloneWindow.h"

#include "TempoPanel.h"

KasmoStandaloneWindow::KasmoStandaloneWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title, backgroundColour, settings, false),
      tempo (settings, std::make_unique<zavrin::JackTransport> (title + " tempo"))
{
    tempo.attachTo (*getAudioProcessor());
}

KasmoStandaloneWindow::~KasmoStandaloneWindow()
{
    // The panel in the dialog refers to tempo, a member of this window, so the dialog goes first.
    // The pointer is null if the dialog has been closed already.
    if (tempoDialog != nullptr)
        delete tempoDialog.getComponent();

    // Members are destroyed before the base class: without this the processor would be left with a
    // pointer to a play head that is gone.
    tempo.detach();
}

void KasmoStandaloneWindow::buttonClicked (juce::Button*)
{
    // The framework's menu, with the tempo below the audio settings.
    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addItem (tempoSettings, TempoPanel::menuItemText (tempo));
    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetState, TRANS ("Reset to default state"));

    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeThis = juce::Component::SafePointer<KasmoStandaloneWindow> (this)] (int item) {
                            // The answer comes later, when the window may no longer exist; 0 means
                            // that the menu was dismissed.
                            if (safeThis != nullptr && item != 0)
                                safeThis->handleOptionsChoice (item);
                        });
}

void KasmoStandaloneWindow::handleOptionsChoice (int item)
{
    switch (item)
    {
        case tempoSettings:
            showTempoDialog();
            break;

        case resetState:
            // A new processor replaces the one that has the tempo now.
            tempo.detach();
            resetToDefaultState();
            tempo.attachTo (*getAudioProcessor());
            break;

        default:
            // Items 1 to 3 go to the framework under its own numbers.
            handleMenuResult (item);
            break;
    }
}

void KasmoStandaloneWindow::showTempoDialog()
{
    if (tempoDialog != nullptr)
    {
        tempoDialog->toFront (true);
        return;
    }

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new TempoPanel (tempo));
    options.dialogTitle = TRANS ("Tempo");
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = this;

    tempoDialog = options.launchAsync();
}
