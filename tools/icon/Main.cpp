// kasmo-icon: draws the Standalone application's icon for the desktop.
//
//   kasmo-icon FOLDER NAME   FOLDER/<size>x<size>/apps/NAME.png at every size desktops use
//
// The build runs it; the PNGs are installed into the hicolor icon theme.

#include "AppIcon.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: kasmo-icon FOLDER NAME\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto error = AppIcon::writeTheme (folder, juce::String::fromUTF8 (argv[2]));

    if (error.isNotEmpty())
    {
        std::cerr << "kasmo-icon: " << error << "\n";
        return 1;
    }

    return 0;
}
