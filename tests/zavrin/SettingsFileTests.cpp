/*
 * Tests a settings file in a temporary folder: values survive being saved and read again, files
 * written by the framework's own class are understood, and files of another kind are left as they
 * are. The use is the same throughout: construct with a path and a size limit, ask what was found
 * there, set values, then save and look at the result. The last test lets several threads save to
 * one path while another keeps reading it.
 */
#include "zavrin/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using zavrin::SettingsFile;

namespace
{
// 65536 bytes. The row that is too large holds that many spaces between tags of 12 and 13 bytes,
// 65561 in all.
constexpr juce::int64 limit = 64 * 1024;

// Each test gets a folder with a random name, so runs at the same time do not meet. folder must
// stay declared before file, whose initialiser uses it.
struct Settings : public testing::Test
{
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-settings-" + juce::Uuid().toString());
    juce::File file = folder.getChildFile ("Some.settings");
};
} // namespace

TEST_F (Settings, ValuesComeBackAsTheyWereWhateverTheyHold)
{
    // Includes what XML has to escape, such as markup, quotes, line breaks and tabs, and also a
    // "<?", characters of two to four bytes in UTF-8, and an empty text.
    const juce::String values[] = {
        "1.5",
        "<x><?p?>y</x>",
        "{\"Kasmo Echo\": \"0.6.0\", \"download\": \"https://mirrowfen.audio/?a=1&b=<2>\"}",
        "line one\nline two\ttab \"quoted\" 'single'",
        juce::String::fromUTF8 ("gr\xc3\xbcn \xe2\x82\xac \xf0\x9f\x98\x80"),
        "",
    };

    {
        // The inner scope ends this object before the file is opened again, so the values compared
        // below come from the disk.
        SettingsFile settings (file, limit);
        EXPECT_EQ (settings.getFound(), SettingsFile::Found::nothing);

        for (int i = 0; i < (int) std::size (values); ++i)
            settings.setValue ("key" + juce::String (i), values[i]);

        ASSERT_TRUE (settings.save().wasOk());
    }

    const SettingsFile settings (file, limit);
    EXPECT_EQ (settings.getFound(), SettingsFile::Found::settings);

    for (int i = 0; i < (int) std::size (values); ++i)
        EXPECT_EQ (settings.getValue ("key" + juce::String (i)), values[i]) << i;

    EXPECT_FALSE (settings.containsKey ("other"));
    EXPECT_EQ (settings.getValue ("other", "fallback"), "fallback");

    // Nothing but the file itself is left in the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counted a second time with hidden files, so that a temporary or lock file left under a
    // hidden name would show as well.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (Settings, ReadsWhatTheFrameworksOwnSettingsClassWrote)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    {
        juce::PropertiesFile framework (file, options);
        // Stored as a number by that class, but read back here as the text "1.25".
        framework.setValue ("zoom", 1.25);
        framework.setValue ("nested", "<a b=\"1\">text<c/></a>"); // kept as XML by that class
        ASSERT_TRUE (framework.save());
    }

    // A value kept as XML is none of the maker's, and is not read.
    const SettingsFile settings (file, limit);
    EXPECT_EQ (settings.getFound(), SettingsFile::Found::settings);
    EXPECT_EQ (settings.getValue ("zoom"), "1.25");
    EXPECT_FALSE (settings.containsKey ("nested"));
}

TEST_F (Settings, AFileOfAnotherKindIsNeverReadNorReplaced)
{
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "not XML", "zoom=1.5" },
        { "cut short", "<PROPERTIES><VALUE name=\"zoom\" val=\"1.5\"/>" },
        { "another root", "<settings/>" },
        { "bytes of no UTF-8", "<PROPERTIES><VALUE name=\"a\" val=\"\xc0\x80\"/></PROPERTIES>" },
        { "larger than the limit", "<PROPERTIES>" + std::string ((size_t) limit, ' ') + "</PROPERTIES>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written as raw bytes, so that the row which is not valid UTF-8 reaches the disk
        // unchanged.
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));

        SettingsFile settings (file, limit);
        EXPECT_EQ (settings.getFound(), SettingsFile::Found::notOurs);
        EXPECT_FALSE (settings.containsKey ("zoom"));

        // Setting a value on a file that is not ours is allowed, but the save must then fail and
        // leave every byte of the file in place.
        settings.setValue ("zoom", "2");
        EXPECT_TRUE (settings.save().failed());
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (std::string (static_cast<const char*> (after.getData()), after.getSize()), c.text);
    }

    // An empty file holds nothing to lose.
    file.replaceWithText ({});
    // An empty file counts as nothing, just as a missing one does, and so the save may replace it.
    SettingsFile empty (file, limit);
    EXPECT_EQ (empty.getFound(), SettingsFile::Found::nothing);
    empty.setValue ("zoom", "2");
    EXPECT_TRUE (empty.save().wasOk());
}

TEST_F (Settings, AFileThatTurnsIntoSomethingElseBeforeTheSaveIsLeftAlone)
{
    // Constructed while nothing is at the path. The folder appears only afterwards, so what was
    // found at construction is not enough for save to go by.
    SettingsFile settings (file, limit);
    file.createDirectory();
    file.getChildFile ("keep").replaceWithText ("mine");

    settings.setValue ("a", "b");
    EXPECT_TRUE (settings.save().failed());
    EXPECT_EQ (file.getChildFile ("keep").loadFileAsString(), "mine");
}

TEST_F (Settings, SavesAtTheSameTimeLeaveOneWholeFile)
{
    std::atomic<bool> brokenSeen { false };
    std::atomic<bool> writing { true };

    std::thread reader ([&] {
        // Every round opens the file anew. Finding nothing is fine before the first save, but
        // notOurs would mean that a half-written file could be seen.
        while (writing)
            if (SettingsFile (file, limit).getFound() == SettingsFile::Found::notOurs)
                brokenSeen = true;
    });

    std::vector<std::thread> writers;

    for (int w = 0; w < 2; ++w)
    {
        writers.emplace_back ([this, w] {
            for (int i = 0; i < 50; ++i)
            {
                SettingsFile settings (file, limit);
                settings.setValue ("writer", juce::String (w));
                // 2000 copies of the writer's own digit, so a file mixed from two saves would not
                // agree with its "writer" value.
                settings.setValue ("text", juce::String::repeatedString (juce::String (w), 2000));
                settings.save();
            }
        });
    }

    for (auto& t : writers)
        t.join();

    // Cleared only after the writers are done, so the reader watches all of their saves. It must
    // come before the join, as the reader loops until then.
    writing = false;
    reader.join();

    EXPECT_FALSE (brokenSeen);
    const SettingsFile last (file, limit);
    ASSERT_EQ (last.getFound(), SettingsFile::Found::settings);
    // Either writer may have saved last, so the text is checked against whichever name the file
    // holds.
    EXPECT_EQ (last.getValue ("text"), juce::String::repeatedString (last.getValue ("writer"), 2000));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
