#include "zavrin/UpdateCheck.h"
#include "zavrin/WindowSettings.h"

#include <gtest/gtest.h>

#include <optional>

using zavrin::WindowSettings;

namespace
{
/** A settings file in a folder of its own, removed afterwards. */
struct SettingsFile : public testing::Test
{
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    void writeZoom (const juce::String& value) const
    {
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom\" val=\""
                              + value + "\"/>\n</PROPERTIES>\n");
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-window-settings-" + juce::Uuid().toString());
    juce::File file = folder.getChildFile ("Window.settings");
};
} // namespace

TEST (WindowSettings, LivesBesideTheUpdateChecksSettings)
{
    EXPECT_EQ (WindowSettings::getDefaultFile().getFileName(), "Window.settings");
    EXPECT_EQ (WindowSettings::getDefaultFile().getParentDirectory(), zavrin::UpdateCheck::getSettingsFile().getParentDirectory());
    EXPECT_EQ (WindowSettings::getDefaultFile().getParentDirectory().getFileName(), "Mirrowfen Audio");
}

TEST_F (SettingsFile, AZoomThatIsNotAPlainNumberWithinTheRangeMeansNoneWasChosen)
{
    struct Case
    {
        const char* value;
        std::optional<double> zoom;
    };

    const Case cases[] = {
        { "1.5", 1.5 },
        { " 2 ", 2.0 },
        { "0.75", 0.75 },
        { "0.5", 0.5 },
        { "4", 4.0 },
        { "", {} },
        { "-1.5", {} },
        { "0", {} },
        { "0.25", {} },
        { "4.01", {} },
        { "1e308", {} },
        { "1e999", {} },
        { "nan", {} },
        { "NaN", {} },
        { "inf", {} },
        { "-inf", {} },
        { "1.5abc", {} },
        { "1,5", {} },
        { "150%", {} },
        { "1.5.3", {} },
        { "0x2", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        writeZoom (c.value);
        EXPECT_EQ (WindowSettings (file).getZoom(), c.zoom);
    }
}

TEST_F (SettingsFile, AFileThatCannotBeReadAsSettingsMeansNoneWasChosen)
{
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "missing";

    file.replaceWithText ("zoom=1.5");
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "not XML";

    file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"other\" val=\"1.5\"/>\n</PROPERTIES>\n");
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "no zoom";

    file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom\" val=\"1.5\"/>\n");
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "cut short";

    // A usable zoom in a file larger than any real one is not read at all.
    writeZoom ("1.5" + juce::String::repeatedString (" ", (int) WindowSettings::maxFileBytes));
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "huge";

    file.deleteFile();
    file.createDirectory();
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "a folder";
    file.deleteRecursively();

    file.getSiblingFile ("nowhere").createSymbolicLink (file, true);
    file.getSiblingFile ("nowhere").deleteFile();
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "a dangling link";
    file.deleteFile();
}

TEST_F (SettingsFile, AChosenZoomIsWrittenAndReadBackAndReplacesABadFile)
{
    const auto nested = folder.getChildFile ("Mirrowfen Audio").getChildFile ("Window.settings");
    ASSERT_TRUE (WindowSettings (nested).setZoom (1.25));
    EXPECT_EQ (WindowSettings (nested).getZoom(), 1.25);

    // Out of range is never written.
    EXPECT_FALSE (WindowSettings (nested).setZoom (12.0));
    EXPECT_FALSE (WindowSettings (nested).setZoom (std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ (WindowSettings (nested).getZoom(), 1.25);

    writeZoom ("garbage" + juce::String::repeatedString ("x", (int) WindowSettings::maxFileBytes));
    ASSERT_TRUE (WindowSettings (file).setZoom (2.5));
    EXPECT_EQ (WindowSettings (file).getZoom(), 2.5);
    EXPECT_LT (file.getSize(), 1000);
}
