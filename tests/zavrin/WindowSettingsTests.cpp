/*
 * Holds the remembered window zoom to its rules on disk: what cannot be used reads as no zoom
 * chosen, and what is not a settings file is neither waited on nor overwritten. Most tests share a
 * fixture that names a settings file in a temporary folder; they put something at that path, then
 * build a new WindowSettings for each read or write, so that a value read back has come through
 * the file. getZoom() answers with an empty optional, while setZoom() reports failure in a
 * juce::Result whose message can be shown.
 */
#include "support/TimeLimit.h"
#include "zavrin/UpdateCheck.h"
#include "zavrin/WindowSettings.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using zavrin::WindowSettings;

namespace
{
/** A settings file in a folder of its own, removed afterwards. */
struct WindowSettingsFile : public testing::Test
{
    // Only the folder is made; nothing stands at the file's path until a test puts it there. The
    // test framework builds a new fixture for each test, so each has a folder name of its own.
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    // The value goes into the attribute unescaped, so it must hold no quote, ampersand or angle
    // bracket, or the XML itself would be broken and not just the zoom.
    void writeZoom (const juce::String& value) const
    {
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom\" val=\""
                              + value + "\"/>\n</PROPERTIES>\n");
    }

    /** A file's kind and contents, without opening a pipe. */
    static juce::String whatStandsAt (const juce::File& f)
    {
        struct stat status
        {
        };

        // lstat looks at a link itself and not at its target, so a link does not pass for the file
        // it points to.
        if (::lstat (f.getFullPathName().toRawUTF8(), &status) != 0)
            return "nothing";

        // The contents of keep.txt are part of the answer, so a folder emptied or made anew does
        // not compare equal to the one before.
        if (S_ISDIR (status.st_mode))
            return "a folder holding " + f.getChildFile ("keep.txt").loadFileAsString();

        // A pipe must stop here: opening one to read waits until a writer turns up.
        if (! S_ISREG (status.st_mode))
            return "something else";

        return f.loadFileAsString();
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-window-settings-" + juce::Uuid().toString());
    // Built from folder, so it must stay declared after it.
    juce::File file = folder.getChildFile ("Window.settings");
};
} // namespace

TEST (WindowSettings, LivesBesideTheUpdateChecksSettings)
{
    EXPECT_EQ (WindowSettings::getDefaultFile().getFileName(), "Window.settings");
    EXPECT_EQ (WindowSettings::getDefaultFile().getParentDirectory(), zavrin::UpdateCheck::getSettingsFile().getParentDirectory());
    EXPECT_EQ (WindowSettings::getDefaultFile().getParentDirectory().getFileName(), "Mirrowfen Audio");
}

TEST_F (WindowSettingsFile, AZoomThatIsNotAPlainNumberWithinTheRangeMeansNoneWasChosen)
{
    struct Case
    {
        const char* value;
        std::optional<double> zoom;
    };

    // Both ends of the range, 0.5 and 4, are accepted; 0.25 and 4.01 give no zoom and are not
    // moved to the nearest end.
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

TEST_F (WindowSettingsFile, AFileThatCannotBeReadAsSettingsMeansNoneWasChosen)
{
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "missing";

    file.replaceWithText ("zoom=1.5");
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "not XML";

    file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"other\" val=\"1.5\"/>\n</PROPERTIES>\n");
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "no zoom";

    // The zoom entry is whole and only the closing tag is missing, so a value from a damaged file
    // is not salvaged.
    file.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"zoom\" val=\"1.5\"/>\n");
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "cut short";

    // A usable zoom in a file larger than any real one is not read at all.
    writeZoom ("1.5" + juce::String::repeatedString (" ", (int) WindowSettings::maxFileBytes));
    // Spaces around a value are harmless, as " 2 " shows, so it is the size that counts here: the
    // padding alone is maxFileBytes long.
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "huge";

    file.deleteFile();
    file.createDirectory();
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "a folder";
    file.deleteRecursively();

    // Called on the target, with the link's own path as the argument: file becomes a link to
    // "nowhere".
    file.getSiblingFile ("nowhere").createSymbolicLink (file, true);
    file.getSiblingFile ("nowhere").deleteFile();
    EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt) << "a dangling link";
    file.deleteFile();
}

TEST_F (WindowSettingsFile, AChosenZoomIsWrittenAndReadBack)
{
    // The inner folder does not exist yet, so setZoom has to make it.
    const auto nested = folder.getChildFile ("Mirrowfen Audio").getChildFile ("Window.settings");
    ASSERT_TRUE (WindowSettings (nested).setZoom (1.25).wasOk());
    EXPECT_EQ (WindowSettings (nested).getZoom(), 1.25);

    // Out of range is never written.
    EXPECT_TRUE (WindowSettings (nested).setZoom (12.0).failed());
    EXPECT_TRUE (WindowSettings (nested).setZoom (std::numeric_limits<double>::quiet_NaN()).failed());
    // The refused values left the earlier 1.25 in place.
    EXPECT_EQ (WindowSettings (nested).getZoom(), 1.25);

    // Through a link, the target is replaced and the link stays.
    const auto elsewhere = folder.getChildFile ("dotfiles/Window.settings");
    elsewhere.getParentDirectory().createDirectory();
    writeZoom ("1.5");
    // Moving the file away frees its name for the link made next.
    ASSERT_TRUE (file.moveFileTo (elsewhere));
    ASSERT_TRUE (elsewhere.createSymbolicLink (file, true));
    ASSERT_TRUE (WindowSettings (file).setZoom (2.0).wasOk());
    EXPECT_TRUE (file.isSymbolicLink());
    // Read at the target's own path: had the link been replaced by a plain file, 1.5 would still
    // stand here.
    EXPECT_EQ (WindowSettings (elsewhere).getZoom(), 2.0);
}

TEST_F (WindowSettingsFile, WhatIsNotASettingsFileOfOursStandsAndTheZoomIsNotRemembered)
{
    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    } cases[] = {
        { "a file of some other kind", [] (const juce::File& f) { f.replaceWithText ("zoom=1.5\n"); } },
        { "a huge file", [] (const juce::File& f) { f.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString (" ", (int) WindowSettings::maxFileBytes) + "</PROPERTIES>"); } },
        { "another program's XML", [] (const juce::File& f) { f.replaceWithText ("<settings zoom=\"1.5\"/>"); } },
        { "a folder, with something in it", [] (const juce::File& f) {
             f.createDirectory();
             // whatStandsAt reads this very name, so the two must match.
             f.getChildFile ("keep.txt").replaceWithText ("mine");
         } },
        { "a named pipe", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0644); } },
        { "the reader's finding", [] (const juce::File& f) {
             juce::File (KASMO_SOURCE_DIR).getChildFile ("fuzz/seeds/window-settings/window-settings-pi-then-text.settings").copyFileTo (f);
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.make (file);
        const auto before = whatStandsAt (file);
        // Starts as ok, so the failure expected below can only have come from setZoom.
        auto result = juce::Result::ok();

        // Nothing here may wait on a pipe or loop in the framework's reader.
        ASSERT_TRUE (testsupport::finishesWithin (std::chrono::seconds (10), [this, &result] {
            EXPECT_EQ (WindowSettings (file).getZoom(), std::nullopt);
            result = WindowSettings (file).setZoom (1.5);
        }));

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (whatStandsAt (file), before);
        // Clears the path for the next case, whether a file, a pipe or a folder stands there.
        file.deleteRecursively();
    }
}

TEST_F (WindowSettingsFile, AFolderThatCannotBeMadeIsSaid)
{
    // A plain file where the parent folder should be makes creating that folder impossible,
    // whatever rights the test runs with.
    folder.getChildFile ("a file").replaceWithText ("x");
    const auto result = WindowSettings (folder.getChildFile ("a file/Window.settings")).setZoom (1.5);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
}
