/*
 * Tests the preset bar against a real processor and a presets folder made for each test, then its
 * place in the editor's view and the font a preset name gets. The fixture puts the bar in a plain
 * parent component, and the tests drive it through freshly built menus, its library and its
 * dialogs rather than through real clicks. Results are read back from the shown name, the change
 * mark and the files on disk. The processor holds the parameters and the preset's name, so a test
 * that changes either directly calls refresh() before it looks at the bar.
 */
#include "EditorTestSupport.h"

#include "KasmoEchoEditor.h"
#include "KasmoEchoProcessor.h"
#include "PresetBar.h"
#include "zavrin/Look.h"

#include <gtest/gtest.h>

namespace
{
/** The window's preset bar, with a presets folder of its own. */
struct Bar : public testing::Test
{
    // Deletes the parent, which is the uniquely named directory; removing only Presets would leave
    // an empty directory behind after each test.
    void TearDown() override { folder.getParentDirectory().deleteRecursively(); }

    /** The menu's items that name presets: text, enabled, ticked. */
    std::vector<std::tuple<juce::String, bool, bool>> presetItems()
    {
        std::vector<std::tuple<juce::String, bool, bool>> found;
        auto menu = bar.createMenu();
        // Counts an item with an action, and one without if its ID is 0 and it is no header or
        // separator, so that entries that cannot be chosen are found too. The iterator does not
        // enter submenus.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().action != nullptr || (! it.getItem().isSectionHeader && ! it.getItem().isSeparator && it.getItem().itemID == 0))
                found.emplace_back (it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked);
        return found;
    }

    /** Chooses a menu item by its text, as a click on it would. */
    bool choose (const juce::String& text)
    {
        // Built anew on each call so that it shows the bar's present state, and kept in a variable
        // because the iterator refers to its items.
        auto menu = bar.createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text && it.getItem().action != nullptr)
            {
                // Runs whether or not the item is enabled, so a test of a disabled item has to
                // look at the flag itself.
                it.getItem().action();
                return true;
            }
        return false;
    }

    // The order matters: the bar is constructed from the processor and the folder, so both come
    // first, and it is destroyed before them and before its parent window.
    KasmoEchoProcessor processor;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-bar-" + juce::Uuid().toString()).getChildFile ("Presets");
    juce::Component window;
    PresetBar bar { processor, folder };

    Bar()
    {
        // The bar needs a parent, because its dialogs are added there and not to the bar itself.
        window.setSize (860, 530);
        window.addAndMakeVisible (bar);
        bar.setBounds (250, 503, PresetBar::barWidth, PresetBar::barHeight);
    }
};
} // namespace

TEST_F (Bar, ShowsTheCurrentPresetAndAMarkWhileAnythingDiffersFromIt)
{
    EXPECT_EQ (bar.getShownName(), juce::String());
    EXPECT_FALSE (bar.showsChanged());

    ASSERT_TRUE (choose ("Tape Echo"));
    EXPECT_EQ (bar.getShownName(), "Tape Echo");
    EXPECT_FALSE (bar.showsChanged());

    auto* mix = processor.apvts.getParameter ("mix");
    // The value is the normalised one, from 0 to 1, not in the parameter's own units.
    mix->setValueNotifyingHost (0.9f);
    bar.refresh();
    EXPECT_TRUE (bar.showsChanged());

    // The name follows the processor, as after a host's state load.
    processor.setPresetName ({});
    // The mix still differs from the preset, but without a name there is nothing to differ from,
    // so the mark goes as well.
    bar.refresh();
    EXPECT_EQ (bar.getShownName(), juce::String());
    EXPECT_FALSE (bar.showsChanged());
}

TEST_F (Bar, TheMenuListsTheFactoryPresetsThenYoursWithWhatCannotBeRead)
{
    // Saving also makes the new preset the current one, which the tick on the last item relies on.
    ASSERT_TRUE (bar.getLibrary().saveAs ("Mine").wasOk());
    folder.getChildFile ("Broken.kasmopreset").replaceWithText ("nothing of ours");

    const auto items = presetItems();
    // 16 factory presets at 0 to 15, then the folder's two files at 16 and 17.
    ASSERT_EQ (items.size(), 18u);
    EXPECT_EQ (std::get<0> (items[0]), "Default");
    EXPECT_EQ (std::get<0> (items[15]), "Iron Drive");
    // Only the start of the text is compared, which leaves the wording of the reason free.
    EXPECT_TRUE (std::get<0> (items[16]).startsWith ("Broken (cannot be read: "));
    EXPECT_FALSE (std::get<1> (items[16]));
    EXPECT_EQ (std::get<0> (items[17]), "Mine");
    EXPECT_TRUE (std::get<2> (items[17])) << "the current one is ticked";

    // Save, Rename and Delete are for a preset of your own.
    const auto enabled = [this] (const juce::String& text) {
        // A text the menu lacks gives false, just like a disabled item.
        auto menu = bar.createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return it.getItem().isEnabled;
        return false;
    };

    EXPECT_TRUE (enabled ("Save"));
    ASSERT_TRUE (choose ("Default"));
    EXPECT_FALSE (enabled ("Save"));
    // The bytes are the UTF-8 form of the single ellipsis character; three full stops would not
    // match the item's text.
    EXPECT_FALSE (enabled (juce::String::fromUTF8 ("Delete\xe2\x80\xa6")));
    EXPECT_TRUE (enabled (juce::String::fromUTF8 ("Save as\xe2\x80\xa6")));
    EXPECT_TRUE (enabled ("Open the presets folder"));
}

TEST_F (Bar, SaveAsAsksForANameAndSaysWhyOneCannotBeUsed)
{
    ASSERT_TRUE (choose ("Dub Ping-Pong"));
    bar.askSaveAs();
    auto* dialog = bar.getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), &window);
    EXPECT_EQ (dialog->getField().getText(), juce::String()) << "a factory preset's name is no name to save under";

    for (const auto* refused : { "a/b", "Slapback", " " })
    {
        dialog->getField().setText (refused);
        dialog->confirm();
        // Stops the test if the dialog has closed, since the next line and the next round still
        // use this pointer.
        ASSERT_EQ (bar.getDialog(), dialog) << refused << ": it stays open";
        EXPECT_TRUE (dialog->getMessage().isNotEmpty()) << refused;
    }

    dialog->getField().setText ("Throws");
    dialog->confirm();
    // From here on the dialog is asked for again through the bar, as the old pointer no longer
    // stands for an open one.
    EXPECT_EQ (bar.getDialog(), nullptr);
    EXPECT_TRUE (folder.getChildFile ("Throws.kasmopreset").existsAsFile());
    EXPECT_EQ (bar.getShownName(), "Throws");

    // Escape leaves everything as it was.
    bar.askRename();
    ASSERT_NE (bar.getDialog(), nullptr);
    EXPECT_EQ (bar.getDialog()->getField().getText(), "Throws");
    bar.getDialog()->getField().setText ("Other");
    bar.getDialog()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (bar.getDialog(), nullptr);
    EXPECT_TRUE (folder.getChildFile ("Throws.kasmopreset").existsAsFile());
}

TEST_F (Bar, DeleteAsksFirst)
{
    ASSERT_TRUE (bar.getLibrary().saveAs ("Gone Soon").wasOk());
    bar.askDelete();
    ASSERT_NE (bar.getDialog(), nullptr);
    EXPECT_TRUE (folder.getChildFile ("Gone Soon.kasmopreset").existsAsFile()) << "not before the answer";

    bar.getDialog()->confirm();
    EXPECT_EQ (bar.getDialog(), nullptr);
    EXPECT_FALSE (folder.getChildFile ("Gone Soon.kasmopreset").existsAsFile());
    EXPECT_EQ (bar.getShownName(), juce::String());
}

TEST_F (Bar, SitsInTheFootersFreeMiddleOfTheWindow)
{
    // The caller owns the editor, and as a local it is gone before the fixture's processor, which
    // it must not outlive.
    const auto editorHolder = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    auto& view = dynamic_cast<KasmoEchoEditor&> (*editorHolder).getView();
    PresetBar* inView = nullptr;

    // Looks at the view's direct children only, so the bounds below are in the view's own
    // coordinates.
    for (auto* child : view.getChildren())
        if (auto* b = dynamic_cast<PresetBar*> (child))
            inView = b;

    ASSERT_NE (inView, nullptr);
    const auto area = inView->getBounds();
    EXPECT_GE (area.getX(), 215) << "right of MIRROWFEN AUDIO";
    EXPECT_LE (area.getRight(), 524) << "left of the version tag";
    EXPECT_GE (area.getY(), 497) << "below the footer's line";
    EXPECT_LE (area.getBottom(), 530);
}

TEST (PresetName, DrawsInTheSystemsFaceOnlyWhatTheDesignsFacesLack)
{
    const auto design = zavrin::look::font (10.0f, zavrin::look::Weight::Light, 0.05f);

    for (const auto* name : { "Tape Echo", "Écho café", "Dub  Ping-Pong 2" })
        EXPECT_EQ (zavrin::look::fontFor (juce::String::fromUTF8 (name), design).getTypefaceName(), design.getTypefaceName()) << name;

    for (const auto* name : { "My Tape ✓", "東京 Echo" })
    {
        // One font comes back for the whole string, so a single character the design's face lacks
        // moves the entire name to the fallback, at the same height.
        const auto fallback = zavrin::look::fontFor (juce::String::fromUTF8 (name), design);
        EXPECT_NE (fallback.getTypefaceName(), design.getTypefaceName()) << name;
        EXPECT_FLOAT_EQ (fallback.getHeight(), design.getHeight());
    }
}
