// The Standalone application is built from the same core library: the audio
// device types compiled into it are the ones it offers the user.

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

TEST (AudioDevices, TheStandaloneOffersJackBesideAlsa)
{
#if JUCE_LINUX
    juce::AudioDeviceManager manager;
    juce::StringArray types;
    for (auto* type : manager.getAvailableDeviceTypes())
        types.add (type->getTypeName());

    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ").toStdString();
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ").toStdString();

    // ALSA stays the first choice: JACK is there for those who run a server,
    // and a machine without one starts on ALSA.
    EXPECT_EQ (types[0], "ALSA");
#else
    GTEST_SKIP() << "JACK and ALSA are Linux device types";
#endif
}
