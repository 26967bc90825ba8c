#include "zavrin/WindowSettings.h"
#include "zavrin/WindowZoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using zavrin::WindowZoom;

namespace
{
constexpr int designWidth = 400;
constexpr int designHeight = 250;

/** A processor of nothing, made as a plug-in format's wrapper makes it. */
struct SilentProcessor : public juce::AudioProcessor
{
    const juce::String getName() const override { return "Silent"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    static std::unique_ptr<SilentProcessor> as (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<SilentProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }
};

/** An editor as a product makes one: its design, and the zoom around it. */
struct DesignEditor : public juce::AudioProcessorEditor
{
    DesignEditor (juce::AudioProcessor& p, WindowZoom::Options options)
        : juce::AudioProcessorEditor (p),
          zoom (*this, design, designWidth, designHeight, std::move (options))
    {
        addAndMakeVisible (design);
        zoom.open();
    }

    void resized() override { zoom.editorResized(); }
    void setScaleFactor (float s) override { zoom.setHostScale (s); }

    juce::Component design;
    WindowZoom zoom;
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

    /** The host gives the window a size of its own, as the framework's wrappers
        hand it over: in the editor's units. */
    static void give (juce::Component& editor, int width, int height)
    {
        const auto scale = scaleOf (editor);
        editor.setBounds (0, 0, juce::roundToInt (width / scale), juce::roundToInt (height / scale));
    }
};

struct Zoom : public testing::Test
{
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<DesignEditor> open (juce::AudioProcessor& p, std::optional<double> desktop = 1.0)
    {
        WindowZoom::Options options;
        options.settingsFile = settingsFile;
        options.desktopScale = [desktop] (int) { return desktop; };
        return std::make_unique<DesignEditor> (p, options);
    }

    std::optional<double> savedZoom() const { return zavrin::WindowSettings (settingsFile).getZoom(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kasmo-zoom-" + juce::Uuid().toString());
    juce::File settingsFile = folder.getChildFile ("Window.settings");
    std::unique_ptr<SilentProcessor> vst3 = SilentProcessor::as (juce::AudioProcessor::wrapperType_VST3);
};
} // namespace

TEST_F (Zoom, AChosenZoomScalesTheWholeWindowAndNewWindowsOpenAtIt)
{
    auto editor = open (*vst3);
    EXPECT_DOUBLE_EQ (scaleOf (*editor), 1.0);
    EXPECT_FALSE (settingsFile.exists());

    editor->zoom.choose (1.5);
    EXPECT_DOUBLE_EQ (scaleOf (*editor), 1.5);
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (designWidth, designHeight)) << "the design keeps its own size";
    EXPECT_EQ (editor->design.getBounds(), editor->getLocalBounds());
    EXPECT_EQ (savedZoom(), 1.5);

    struct Case
    {
        std::optional<double> desktop;
        float host;
        double onScreen;
    };

    // The zoom multiplies the desktop's scale, or the host's in its place;
    // a desktop not yet known counts as 1.
    for (const auto& c : { Case { 1.0, 1.0f, 1.5 }, Case { 2.0, 1.0f, 3.0 }, Case { 2.0, 1.25f, 1.875 }, Case { 2.0, 2.0f, 3.0 }, Case { 4.0, 1.0f, 4.0 }, Case { std::nullopt, 1.0f, 1.5 } })
    {
        SCOPED_TRACE (testing::Message() << c.desktop.value_or (0.0) << ", host " << c.host);
        auto another = open (*vst3, c.desktop);
        another->setScaleFactor (c.host);
        EXPECT_DOUBLE_EQ (scaleOf (*another), c.onScreen);
        EXPECT_DOUBLE_EQ (another->zoom.getZoom(), 1.5);
    }
}

TEST_F (Zoom, TheDesktopsScaleArrivesLateWithoutHoldingUpTheWindow)
{
    std::optional<double> desktop;
    WindowZoom::Options options;
    options.settingsFile = settingsFile;
    options.desktopScale = [&desktop] (int) { return desktop; };
    DesignEditor editor (*vst3, options);
    EXPECT_DOUBLE_EQ (scaleOf (editor), 1.0);

    // The window looks for it again a few times a second.
    editor.zoom.checkPending();
    EXPECT_DOUBLE_EQ (scaleOf (editor), 1.0);

    desktop = 2.0;
    editor.zoom.checkPending();
    EXPECT_DOUBLE_EQ (scaleOf (editor), 2.0);
    EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (designWidth, designHeight));
}

TEST_F (Zoom, TheMenuOffersTheZoomsMarksTheCurrentOneAndSaysWhenItIsNotRemembered)
{
    auto editor = open (*vst3);

    const auto items = [&editor] {
        std::vector<std::pair<juce::String, bool>> found;
        auto menu = editor->zoom.createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSectionHeader && ! it.getItem().isSeparator)
                found.emplace_back (it.getItem().text, it.getItem().isTicked);
        return found;
    };

    const std::vector<std::pair<juce::String, bool>> atOne { { "75 %", false }, { "100 %", true }, { "125 %", false }, { "150 %", false }, { "175 %", false }, { "200 %", false }, { "250 %", false }, { "300 %", false } };
    EXPECT_EQ (items(), atOne);

    // Choosing an item is choosing its zoom.
    auto menu = editor->zoom.createMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "250 %")
            it.getItem().action();

    EXPECT_DOUBLE_EQ (scaleOf (*editor), 2.5);
    EXPECT_TRUE (items()[6].second);

    // A folder that stands where the file would go is left alone, and the
    // menu says that the zoom is not remembered.
    settingsFile.deleteFile();
    settingsFile.createDirectory();
    editor->zoom.choose (1.25);
    EXPECT_DOUBLE_EQ (scaleOf (*editor), 1.25) << "the zoom applies all the same";
    EXPECT_TRUE (settingsFile.isDirectory());
    const auto withNote = items();
    ASSERT_EQ (withNote.size(), 9u);
    EXPECT_TRUE (withNote.back().first.startsWith ("Not remembered for new windows: ")) << withNote.back().first;
    EXPECT_TRUE (withNote.back().first.contains (settingsFile.getFullPathName()));
}

TEST_F (Zoom, AHostsSizeBecomesAZoomAndTheDesignSitsInTheMiddleOfTheHostsPlace)
{
    auto editor = open (*vst3);
    HostPlace place (*editor);

    struct Case
    {
        int width, height;
        double scale;
    };

    for (const auto& c : { Case { 800, 500, 2.0 }, Case { 1300, 775, 775.0 / 250.0 }, Case { 600, 500, 1.5 }, Case { 100, 50, 0.5 }, Case { 8000, 8000, 4.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        // The host's size reaches the editor in whole units of its own.
        HostPlace::give (*editor, c.width, c.height);
        EXPECT_NEAR (scaleOf (*editor), c.scale, 0.01);
        EXPECT_NEAR (editor->zoom.getZoom(), c.scale, 0.01);

        // The host keeps its place, where the design fits; the design stays whole, centred.
        const auto area = place.editorArea (*editor);
        if (designWidth * c.scale <= c.width + 1 && designHeight * c.scale <= c.height + 1)
        {
            EXPECT_NEAR (area.getWidth(), c.width, 2);
            EXPECT_NEAR (area.getHeight(), c.height, 2);
        }

        EXPECT_EQ (editor->design.getWidth(), designWidth);
        EXPECT_NEAR (editor->design.getBounds().getCentreX(), editor->getWidth() / 2, 1);
        EXPECT_NEAR (editor->design.getBounds().getCentreY(), editor->getHeight() / 2, 1);
    }

    // The zoom on screen is the one remembered.
    EXPECT_NEAR (savedZoom().value_or (0.0), editor->zoom.getZoom(), 1.0e-9);
}

TEST_F (Zoom, ASizeTheWindowAskedForBeforeIsNeverReadBackAsANewZoom)
{
    auto editor = open (*vst3);
    HostPlace place (*editor);

    // At 150 % the window asked for 600 x 375; back at 100 %, a host that
    // will not shrink hands that size back. The zoom stays, the design sits
    // in the middle of the larger place, and the zoom remembered is the one
    // on screen.
    editor->zoom.choose (1.5);
    editor->zoom.choose (1.0);
    HostPlace::give (*editor, 600, 375);

    EXPECT_DOUBLE_EQ (editor->zoom.getZoom(), 1.0);
    EXPECT_DOUBLE_EQ (scaleOf (*editor), 1.0);
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (600, 375));
    EXPECT_EQ (editor->design.getBounds(), juce::Rectangle<int> (100, 62, designWidth, designHeight));
    EXPECT_EQ (savedZoom(), 1.0);

    // A pixel of rounding either way is the same size.
    HostPlace::give (*editor, 601, 374);
    EXPECT_DOUBLE_EQ (editor->zoom.getZoom(), 1.0);

    // A size the window asked for that the design no longer fits in is a zoom after all.
    editor->zoom.choose (2.0);
    HostPlace::give (*editor, 600, 375);
    EXPECT_DOUBLE_EQ (editor->zoom.getZoom(), 1.5);

    // And a size it never asked for is the user's.
    HostPlace::give (*editor, 1000, 625);
    EXPECT_NEAR (editor->zoom.getZoom(), 2.5, 0.01);
}

TEST_F (Zoom, HostsAreOfferedResizingWithTheDesignsAspectWithinTheRange)
{
    // Only inside a host or the Standalone; a window drawn for a picture keeps still.
    auto undefined = SilentProcessor::as (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_FALSE (open (*undefined)->isResizable());

    auto editor = open (*vst3);
    editor->zoom.choose (2.0);
    ASSERT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 400.0 / 250.0);

    // In the editor's units, at its scale of 2: from 50 % to 400 % on screen.
    EXPECT_EQ (constrainer->getMinimumWidth(), 100);
    EXPECT_EQ (constrainer->getMaximumWidth(), 800);
    EXPECT_EQ (constrainer->getMinimumHeight(), 63);
    EXPECT_EQ (constrainer->getMaximumHeight(), 500);
}
