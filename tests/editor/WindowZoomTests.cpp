#include "KasmoEchoEditor.h"
#include "KasmoEchoProcessor.h"
#include "zavrin/WindowSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
/** Sets or clears an environment variable while it lives. */
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, const char* value)
        : name (variableName), had (std::getenv (variableName) != nullptr), previous (had ? std::getenv (variableName) : "")
    {
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (had)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    bool had;
    juce::String previous;
};

/** Editors on a desktop that says nothing of its scale, with no zoom chosen yet. */
struct WindowZoom : public testing::Test
{
    void SetUp() override { settings.deleteFile(); }
    void TearDown() override { settings.deleteFile(); }

    std::unique_ptr<KasmoEchoEditor> open() { return open (processor); }

    static std::unique_ptr<KasmoEchoEditor> open (KasmoEchoProcessor& p)
    {
        std::unique_ptr<KasmoEchoEditor> editor (dynamic_cast<KasmoEchoEditor*> (p.createEditor()));
        EXPECT_NE (editor, nullptr);
        return editor;
    }

    ScopedVariable noGdk { "GDK_SCALE", nullptr }, noQt { "QT_SCALE_FACTOR", nullptr }, noDisplay { "DISPLAY", nullptr };
    juce::File settings = zavrin::WindowSettings::getDefaultFile();
    KasmoEchoProcessor processor;
};

/** A processor as a plug-in format's wrapper makes it. */
struct VST3Processor
{
    VST3Processor()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<KasmoEchoProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    std::unique_ptr<KasmoEchoProcessor> processor;
};

double scaleOf (const juce::Component& c)
{
    return std::sqrt (std::abs (static_cast<double> (c.getTransform().getDeterminant())));
}

/** What a host's window holds: the editor, at the size the host gives it. */
struct HostPlace : public juce::Component
{
    explicit HostPlace (juce::Component& editor)
    {
        addAndMakeVisible (editor);
        setVisible (true);
    }

    juce::Rectangle<int> editorArea (juce::Component& editor) { return getLocalArea (&editor, editor.getLocalBounds()); }
};
} // namespace

TEST_F (WindowZoom, AChosenZoomScalesTheWholeWindowAndNewWindowsOpenAtIt)
{
    auto editor = open();
    ASSERT_NE (editor, nullptr);
    EXPECT_DOUBLE_EQ (scaleOf (*editor), 1.0);
    EXPECT_FALSE (settings.exists());

    editor->chooseZoom (1.5);
    EXPECT_DOUBLE_EQ (scaleOf (*editor), 1.5);
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (860, 530)) << "the design keeps its own size";
    EXPECT_EQ (zavrin::WindowSettings().getZoom(), 1.5);

    struct Case
    {
        const char* gdkScale;
        float hostScale;
        double onScreen;
    };

    // The zoom multiplies the desktop's scale, or the host's in its place.
    for (const auto& c : { Case { nullptr, 1.0f, 1.5 }, Case { "2", 1.0f, 3.0 }, Case { "2", 1.25f, 1.875 }, Case { "2", 2.0f, 3.0 }, Case { "4", 1.0f, 4.0 } })
    {
        SCOPED_TRACE (testing::Message() << (c.gdkScale != nullptr ? c.gdkScale : "no GDK_SCALE") << ", host " << c.hostScale);
        const ScopedVariable gdk ("GDK_SCALE", c.gdkScale);
        auto another = open();
        ASSERT_NE (another, nullptr);
        another->setScaleFactor (c.hostScale);
        EXPECT_DOUBLE_EQ (scaleOf (*another), c.onScreen);
        EXPECT_DOUBLE_EQ (another->getZoom(), 1.5);
    }
}

TEST_F (WindowZoom, TheMenuOffersTheZoomsAndMarksTheCurrentOne)
{
    auto editor = open();
    ASSERT_NE (editor, nullptr);

    const auto items = [&editor] {
        std::vector<std::pair<juce::String, bool>> found;
        auto menu = editor->createZoomMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSectionHeader)
                found.emplace_back (it.getItem().text, it.getItem().isTicked);
        return found;
    };

    const std::vector<std::pair<juce::String, bool>> atOne { { "75 %", false }, { "100 %", true }, { "125 %", false }, { "150 %", false }, { "175 %", false }, { "200 %", false }, { "250 %", false }, { "300 %", false } };
    EXPECT_EQ (items(), atOne);

    // Choosing an item is choosing its zoom.
    auto menu = editor->createZoomMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "250 %")
            it.getItem().action();

    EXPECT_DOUBLE_EQ (scaleOf (*editor), 2.5);
    const auto after = items();
    EXPECT_TRUE (after[6].second);
    EXPECT_EQ (std::count_if (after.begin(), after.end(), [] (auto& i) { return i.second; }), 1);
}

TEST_F (WindowZoom, ASizeFromTheHostBecomesAZoomAndNothingIsLaidOutAgain)
{
    VST3Processor hosted;
    auto editor = open (*hosted.processor);
    ASSERT_NE (editor, nullptr);
    HostPlace place (*editor);
    place.setSize (860, 530);

    std::vector<juce::Rectangle<int>> before;
    for (auto* child : editor->getChildren())
        before.push_back (child->getBounds());

    struct Case
    {
        int width, height;
        double scale;
    };

    // The framework's wrappers hand the editor the host's size in its own units.
    for (const auto& c : { Case { 1300, 775, 775.0 / 530.0 }, Case { 1720, 1060, 2.0 }, Case { 1290, 900, 1.5 }, Case { 200, 100, 0.5 }, Case { 8000, 8000, 4.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        const auto scale = scaleOf (*editor);
        editor->setBounds (juce::Rectangle<int> (juce::roundToInt (c.width / scale), juce::roundToInt (c.height / scale)));

        EXPECT_NEAR (scaleOf (*editor), c.scale, 0.002);
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (860, 530));

        std::vector<juce::Rectangle<int>> after;
        for (auto* child : editor->getChildren())
            after.push_back (child->getBounds());
        EXPECT_EQ (after, before);
    }

    // The host's own rounding of the size the window asked for is no new zoom.
    editor->chooseZoom (1.25);
    const auto asked = place.editorArea (*editor);
    editor->setBounds (juce::Rectangle<int> (asked.getWidth(), asked.getHeight()).toFloat().transformedBy (editor->getTransform().inverted()).toNearestInt());
    EXPECT_DOUBLE_EQ (scaleOf (*editor), 1.25);
}

TEST_F (WindowZoom, HostsAreOfferedResizingWithTheDesignsAspectWithinTheRange)
{
    // Only inside a host or the Standalone; a window drawn for a picture keeps still.
    EXPECT_FALSE (open()->isResizable());

    VST3Processor hosted;
    ASSERT_EQ (hosted.processor->wrapperType, juce::AudioProcessor::wrapperType_VST3);
    auto editor = open (*hosted.processor);
    ASSERT_NE (editor, nullptr);
    editor->chooseZoom (2.0);
    ASSERT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 860.0 / 530.0);

    // In the editor's units, at its scale of 2: from 50 % to 400 % on screen.
    EXPECT_EQ (constrainer->getMinimumWidth(), 215);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1720);
    EXPECT_EQ (constrainer->getMinimumHeight(), 133);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1060);
}

TEST_F (WindowZoom, ControlsAreHitWhereTheyAreDrawn)
{
    auto editor = open();
    ASSERT_NE (editor, nullptr);
    HostPlace place (*editor);

    for (const auto zoom : { 0.75, 1.75, 3.0 })
    {
        SCOPED_TRACE (zoom);
        editor->chooseZoom (zoom);
        place.setSize (juce::roundToInt (860 * zoom), juce::roundToInt (530 * zoom));
        EXPECT_EQ (place.editorArea (*editor), place.getLocalBounds());

        for (auto* child : editor->getChildren())
        {
            if (! child->isVisible() || child->getBounds().isEmpty())
                continue;

            // The centre of each control, where the scaled picture draws it,
            // reaches what the same point reaches in the design itself.
            const auto centre = child->getBounds().getCentre();
            const auto drawnAt = (centre.toDouble() * zoom).roundToInt();
            EXPECT_EQ (place.getComponentAt (drawnAt), editor->getComponentAt (centre)) << child->getBounds().toString();
            EXPECT_NE (editor->getComponentAt (centre), nullptr);
        }
    }
}
