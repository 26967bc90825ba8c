#include "EditorTestSupport.h"

#include "KasmoEchoEditor.h"
#include "KasmoEchoProcessor.h"
#include "zavrin/WindowSettings.h"

#include <gtest/gtest.h>

#include <cmath>

// The zoom itself is the kit's (tests/zavrin/WindowZoomTests.cpp); these are
// the window's own parts in it.

namespace
{
/** A processor as a plug-in format's wrapper makes it. */
std::unique_ptr<KasmoEchoProcessor> hostedProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<KasmoEchoProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

std::unique_ptr<KasmoEchoEditor> open (KasmoEchoProcessor& p)
{
    return std::unique_ptr<KasmoEchoEditor> (dynamic_cast<KasmoEchoEditor*> (p.createEditor()));
}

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
};

struct EditorZoom : public testing::Test
{
    void SetUp() override { settings.deleteFile(); }
    void TearDown() override { settings.deleteFile(); }

    juce::File settings = zavrin::WindowSettings::getDefaultFile();
};
} // namespace

TEST_F (EditorZoom, AChosenZoomScalesTheWholeWindowAndIsRemembered)
{
    KasmoEchoProcessor processor;
    auto editor = open (processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_DOUBLE_EQ (scaleOf (*editor), 1.0);

    editor->chooseZoom (1.5);
    EXPECT_DOUBLE_EQ (scaleOf (*editor), 1.5);
    EXPECT_DOUBLE_EQ (editor->getScaleOnScreen(), 1.5);
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (860, 530));
    EXPECT_EQ (editor->getView().getBounds(), editor->getLocalBounds());
    EXPECT_EQ (zavrin::WindowSettings().getZoom(), 1.5);

    auto another = open (processor);
    EXPECT_DOUBLE_EQ (another->getZoom(), 1.5);
}

TEST_F (EditorZoom, AMarginAroundTheDesignIsTheDesignsOwnBackground)
{
    // A host's place wider than the design's aspect: the design in the
    // middle at the zoom that fits, the margins its background, never black.
    auto processor = hostedProcessor();
    auto editor = open (*processor);
    ASSERT_NE (editor, nullptr);
    HostPlace place (*editor);
    place.setSize (1600, 800);
    editor->setBounds (0, 0, 1600, 800);

    const auto zoom = editor->getZoom();
    EXPECT_NEAR (zoom, 800.0 / 530.0, 0.002);

    const auto view = editor->getView().getBounds();
    EXPECT_NEAR (view.getCentreX(), editor->getWidth() / 2, 1);
    const auto margin = view.getX();
    ASSERT_GE (margin, 1) << "a margin to look at";

    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    for (const auto y : { 2, editor->getHeight() / 2, editor->getHeight() - 3 })
    {
        SCOPED_TRACE (y);
        const auto left = picture.getPixelAt (0, y), right = picture.getPixelAt (picture.getWidth() - 1, y);
        EXPECT_GT (left.getBrightness(), 0.02f) << "not black";
        EXPECT_LE (editortest::channelDistance (left, picture.getPixelAt (margin + 1, y)), 2) << "of a piece with the design's edge";
        EXPECT_LE (editortest::channelDistance (right, left), 1);
    }
}

TEST_F (EditorZoom, ControlsAreHitWhereTheyAreDrawn)
{
    KasmoEchoProcessor processor;
    auto editor = open (processor);
    ASSERT_NE (editor, nullptr);
    HostPlace place (*editor);
    auto& view = editor->getView();

    for (const auto zoom : { 0.75, 1.75, 3.0 })
    {
        SCOPED_TRACE (zoom);
        editor->chooseZoom (zoom);
        place.setSize (juce::roundToInt (860 * zoom), juce::roundToInt (530 * zoom));

        for (auto* child : view.getChildren())
        {
            if (! child->isVisible() || child->getBounds().isEmpty())
                continue;

            // The centre of each control, where the scaled picture draws it,
            // reaches what the same point reaches in the design itself.
            const auto centre = child->getBounds().getCentre();
            const auto drawnAt = (centre.toDouble() * zoom).roundToInt();
            EXPECT_EQ (place.getComponentAt (drawnAt), view.getComponentAt (centre)) << child->getBounds().toString();
            EXPECT_NE (view.getComponentAt (centre), nullptr);
        }
    }
}
