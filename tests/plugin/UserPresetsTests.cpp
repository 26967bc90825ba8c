/*
 * Exercises the preset store on real files: its default folder, its naming rules, then saving,
 * listing, finding, renaming and removing. The fixture gives a test its own store on a temporary
 * folder, and a processor that both makes the states to save and judges, through the store's
 * callback, whether bytes read back are a state. Tests go through the store or put files straight
 * into its folder, then compare what it reports with what is on disk. The last test sets two
 * savers and a reader on the store at once.
 */
#include "KasmoEchoProcessor.h"
#include "UserPresets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using kasmo::UserPresets;

namespace
{
struct Presets : public testing::Test
{
    void SetUp() override { folder.createDirectory(); }
    // Not the framework's: it cannot walk a folder that holds a name of bytes
    // that are no text.
    void TearDown() override { std::filesystem::remove_all (folder.getParentDirectory().getFullPathName().toStdString()); }

    // The value is the normalised position, 0 to 1. It stays set in the fixture's one processor,
    // so states come from one thread at a time, and two different values give blocks that compare
    // as different.
    juce::MemoryBlock stateWith (float mix)
    {
        processor.apvts.getParameter ("mix")->setValueNotifyingHost (mix);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    // Where the store keeps a preset of that name, for tests that put something there without
    // asking the store.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name + UserPresets::fileExtension); }

    KasmoEchoProcessor processor;
    // The random parent keeps test runs apart. The store's folder is one level below it, so a test
    // can place files outside the store that TearDown still removes.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-presets-" + juce::Uuid().toString()).getChildFile ("Presets");
    // Declared last: it is built from the folder, and its callback uses the processor, so both
    // must exist before it and outlive it.
    UserPresets presets { [this] (const juce::MemoryBlock& state) { return processor.valuesInState (state.getData(), state.getSize()).has_value(); }, folder };
};
} // namespace

TEST (UserPresetsFolder, IsTheMakersDataFolderAsTheDesktopNamesIt)
{
    // With the variable unset this is empty and the test stops here, before comparing anything
    // with a relative path.
    const auto data = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    ASSERT_TRUE (data.isNotEmpty()) << "the tests' hermetic folders set it";
    EXPECT_EQ (UserPresets::defaultFolder(), juce::File (data).getChildFile ("Mirrowfen Audio/Kasmo Echo/Presets"));
}

TEST (UserPresetsNames, AnyTextGoesButWhatAFileCannotBeNamed)
{
    // The first accented name is split in two literals because a hex escape takes every hex digit
    // that follows: the "c" of "cho" would become part of \x89. "CONSOLE" and "com10" only begin
    // like reserved device names, so they pass.
    for (const auto* good : { "Tape Wash", "x", "a.b", "Dub 2", "\xc3\x89"
                                                                "cho lointain",
                              "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80 fun",
                              "CONSOLE", "com10", "<loud> | \"quiet\" ?*" })
        EXPECT_EQ (UserPresets::nameProblem (juce::String::fromUTF8 (good)), juce::String()) << good;

    // Exactly the limit passes; the table below refuses one character more.
    EXPECT_EQ (UserPresets::nameProblem (juce::String::repeatedString ("x", UserPresets::maxNameLength)), juce::String());

    const struct
    {
        juce::String name;
        // A fragment the message must contain, case included. "nul.txt" expects "NUL": a reserved
        // name is caught in any case and before an extension, and is reported in capitals.
        const char* problem;
    } refused[] = {
        { "", "needs a name" },
        { "   ", "needs a name" },
        { " lead", "space" },
        { "trail ", "space" },
        { "a/b", "/" },
        { "a\\b", "/" },
        { "a:b", "/" },
        { ".hidden", "point" },
        { "..", "point" },
        { "CON", "CON is a name" },
        { "nul.txt", "NUL is a name" },
        { "com1", "COM1" },
        { "Lpt9", "LPT9" },
        { "tab\there", "control" },
        { juce::String::charToString (0x7f), "control" },
        { juce::String::repeatedString ("x", UserPresets::maxNameLength + 1), "at most" },
        { juce::String::repeatedString (juce::String::charToString (0x1f600), 70), "at most" }, // 280 bytes of a file name
    };

    for (const auto& r : refused)
        EXPECT_TRUE (UserPresets::nameProblem (r.name).contains (r.problem)) << r.name << ": " << UserPresets::nameProblem (r.name);
}

TEST_F (Presets, SavedListedLoadedRenamedAndRemoved)
{
    EXPECT_TRUE (presets.list().empty());

    // Kept to compare byte for byte with what the store gives back.
    const auto tape = stateWith (0.25f);
    ASSERT_TRUE (presets.save ("Tape Wash", tape).wasOk());
    ASSERT_TRUE (presets.save ("dub 10", stateWith (0.5f)).wasOk());
    ASSERT_TRUE (presets.save ("Dub 9", stateWith (0.75f)).wasOk());

    const auto listed = presets.list();
    ASSERT_EQ (listed.size(), 3u);
    // 9 comes before 10 by number, and case is ignored: plain byte order would give "Dub 9", "Tape
    // Wash", "dub 10".
    EXPECT_EQ (listed[0].name, "Dub 9") << "as people count";
    EXPECT_EQ (listed[1].name, "dub 10");
    EXPECT_EQ (listed[2].name, "Tape Wash");
    EXPECT_TRUE (listed[2].isReadable());
    EXPECT_EQ (listed[2].state, tape);

    // Saving again replaces it whole.
    ASSERT_TRUE (presets.save ("Tape Wash", stateWith (0.3f)).wasOk());
    EXPECT_NE (presets.find ("Tape Wash")->state, tape);

    ASSERT_TRUE (presets.rename ("Tape Wash", "Tape Haze").wasOk());
    EXPECT_FALSE (presets.find ("Tape Wash").has_value());
    EXPECT_TRUE (presets.find ("Tape Haze").has_value());
    EXPECT_TRUE (presets.rename ("Tape Haze", "Dub 9").failed()) << "never over another preset";
    EXPECT_TRUE (presets.rename ("Tape Haze", "a/b").failed());

    // This also shows that both refused renames left their source in place.
    ASSERT_TRUE (presets.remove ("Tape Haze").wasOk());
    EXPECT_EQ (presets.list().size(), 2u);
    EXPECT_TRUE (presets.remove ("Tape Haze").failed());

    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST_F (Presets, AFileThatCannotBeReadIsListedAsSuchAndNeverLoadedReplacedOrRemoved)
{
    const auto good = stateWith (0.4f);
    // A good preset beside the store's folder, so the link to it can be refused only for where it
    // leads, not for its content.
    const juce::File outside = folder.getParentDirectory().getChildFile ("outside.kasmopreset");
    ASSERT_TRUE (outside.replaceWithData (good.getData(), good.getSize()));

    const struct
    {
        const char* name;
        // Makes the bad entry directly on disk, since the store would not write one.
        std::function<void (const juce::File&)> make;
        const char* problem;
    } cases[] = {
        { "Empty", [] (const juce::File& f) { f.replaceWithText ({}); }, "empty" },
        { "Cut Short", [&] (const juce::File& f) { f.replaceWithData (good.getData(), good.getSize() / 2); }, "not a preset" },
        { "Another Plugin's", [] (const juce::File& f) {
             // A well-formed state block whose root tag alone is foreign: checking only that it
             // parses would let it through.
             juce::MemoryBlock block;
             juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"), block);
             f.replaceWithData (block.getData(), block.getSize());
         },
          "not a preset" },
        { "Huge", [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("x", (int) UserPresets::maxFileBytes + 1)); }, "larger" },
        { "A Folder", [] (const juce::File& f) { f.createDirectory(); }, "not a file" },
        { "Leads Out", [&] (const juce::File& f) { outside.createSymbolicLink (f, true); }, "leads out" },
        { "No Permission", [&] (const juce::File& f) {
             // The content is good, so the permissions alone make it unreadable.
             f.replaceWithData (good.getData(), good.getSize());
             ::chmod (f.getFullPathName().toRawUTF8(), 0);
         },
          "cannot be read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (juce::String (c.name) == "No Permission" && ::geteuid() == 0)
            continue; // the superuser reads everything

        const auto place = file (c.name);
        c.make (place);

        const auto listed = presets.list();
        ASSERT_EQ (listed.size(), 1u);
        EXPECT_EQ (listed[0].name, c.name);
        EXPECT_FALSE (listed[0].isReadable());
        EXPECT_TRUE (listed[0].problem.contains (c.problem)) << listed[0].problem;
        EXPECT_TRUE (listed[0].state.isEmpty());
        // list() shows the entry with its problem, while find() gives nothing, so a caller cannot
        // load it by name.
        EXPECT_FALSE (presets.find (c.name).has_value());

        // Neither replaced, renamed nor removed.
        EXPECT_TRUE (presets.save (c.name, good).failed());
        EXPECT_TRUE (presets.rename (c.name, "Other").failed());
        EXPECT_TRUE (presets.remove (c.name).failed());
        // exists() follows a link to its target; the second check sees the link itself.
        EXPECT_TRUE (place.exists() || place.isSymbolicLink());

        ::chmod (place.getFullPathName().toRawUTF8(), 0644);
        // The next case expects a single entry, so the folder must be empty again. One case made a
        // folder, hence the recursive form.
        place.deleteRecursively();
    }

    // A file name of bytes that are no text is listed, its name made readable.
    const auto raw = folder.getFullPathName().toStdString() + "/bad\xc0\x80name.kasmopreset";
    // Written under a plain name, then renamed with the C call, which takes the raw bytes as they
    // are: \xc0\x80 is not valid UTF-8. The content is good, so only the name is at fault.
    ASSERT_TRUE (juce::File (folder.getChildFile ("x.tmp")).replaceWithData (good.getData(), good.getSize()));
    ASSERT_EQ (::rename (folder.getChildFile ("x.tmp").getFullPathName().toRawUTF8(), raw.c_str()), 0);
    const auto listed = presets.list();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_FALSE (listed[0].isReadable());
    // Only the readable start is checked; what replaces the bad bytes is left open.
    EXPECT_TRUE (listed[0].name.startsWith ("bad"));
}

TEST_F (Presets, TwoSavingTheSameNameAtOnceLeaveOneWholeFile)
{
    // Both are made before any thread starts, because stateWith changes the shared processor.
    const juce::MemoryBlock states[] = { stateWith (0.1f), stateWith (0.9f) };
    std::atomic<bool> brokenSeen { false };
    std::atomic<bool> saving { true };

    // Lists without pause while the savers work, so a file visible half written would show up as
    // unreadable. Before the first save the list is empty, which is no failure.
    std::thread reader ([&] {
        while (saving)
            for (const auto& entry : presets.list())
                if (! entry.isReadable())
                    brokenSeen = true;
    });

    std::vector<std::thread> savers;
    // The captured reference is to an element of the array above, which outlives the threads as
    // they are joined below.
    for (const auto& state : states)
        savers.emplace_back ([this, &state] {
            for (int i = 0; i < 40; ++i)
                presets.save ("Shared", state);
        });

    for (auto& t : savers)
        t.join();

    // Cleared only after both savers have ended, so the reader covers all 80 saves.
    saving = false;
    reader.join();

    EXPECT_FALSE (brokenSeen);
    const auto last = presets.find ("Shared");
    ASSERT_TRUE (last.has_value());
    // Either saver may be last, but the file must be one state whole, never a mix.
    EXPECT_TRUE (last->state == states[0] || last->state == states[1]);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
