#include "KasmoFonts.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Brings up the message manager so that editors can be built and rendered
    // without a display.
    const juce::ScopedJuceInitialiser_GUI juce;
    KasmoFonts::install();
    return RUN_ALL_TESTS();
}
