/*
 * Runs the plug-in as a desktop application with one window. At the start the settings file is
 * checked and the interface scale set before the window is made, because the window depends on
 * both. A request to quit stores the plug-in's state and closes open dialogs first; shutdown then
 * destroys the window and writes the settings.
 */
#include "KasmoStandaloneApp.h"

#include "zavrin/DesktopScale.h"
#include "zavrin/FrameworkSettingsGuard.h"
#include "zavrin/WindowScale.h"

#include <iostream>

namespace
{
/** How long the first window waits for the desktop's scale. */
constexpr int desktopScaleWaitMs = 500;

// Serves both the application's properties and the check at the start, so that the file checked is
// the file read.
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
#else
    options.folderName = "";
#endif
    return options;
}
} // namespace

KasmoStandaloneApp::KasmoStandaloneApp()
{
    appProperties.setStorageParameters (settingsOptions());
}

const juce::String KasmoStandaloneApp::getApplicationName() { return juce::CharPointer_UTF8 (JucePlugin_Name); }

const juce::String KasmoStandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

void KasmoStandaloneApp::initialise (const juce::String&)
{
    // The framework reads its settings file as soon as a window asks for it,
    // with a reader that trusts its input.
    if (const auto setAside = zavrin::FrameworkSettingsGuard::setAsideIfUnreadable (settingsOptions().getDefaultFile()); setAside.isNotEmpty())
        std::cerr << getApplicationName() << ": " << setAside << std::endl;

    auto& desktop = juce::Desktop::getInstance();

    // Without an answer within the wait, or without a primary display, the global scale stays as
    // it is.
    if (const auto desktopScale = zavrin::DesktopScale::readOnce (desktopScaleWaitMs))
        if (const auto* display = desktop.getDisplays().getPrimaryDisplay())
            desktop.setGlobalScaleFactor (static_cast<float> (zavrin::WindowScale::scaleBeyondDisplay (*desktopScale, display->scale)));

    // The last argument leaves the settings with appProperties, which therefore has to outlive the
    // window.
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                 appProperties.getUserSettings(), false);
    mainWindow->setVisible (true);
}

void KasmoStandaloneApp::shutdown()
{
    // The window goes first, since it uses the settings and may still write to them as it closes.
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void KasmoStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // Cancelled dialogs need the message loop to finish closing, so the request is repeated after
    // 100 ms until none was open. The application is looked up again then, as it may be gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

// The framework calls this function by its name to make the application, and takes ownership of
// the object.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new KasmoStandaloneApp(); }
