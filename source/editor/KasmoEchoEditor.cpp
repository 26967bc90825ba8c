/*
 * Puts the design view into a window whose size and scale are left to the zoom object: the host's
 * scale, its resizes and right clicks on the background are all handed on, and only the backdrop
 * is painted here.
 */
#include "KasmoEchoEditor.h"

namespace
{
constexpr int tooltipDelayMs = 600;
} // namespace

KasmoEchoEditor::KasmoEchoEditor (KasmoEchoProcessor& p)
    : juce::AudioProcessorEditor (p),
      tooltipWindow (this, tooltipDelayMs),
      view (p),
      windowZoom (*this, view, windowWidth, windowHeight)
{
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    addAndMakeVisible (view);
    view.onBackgroundMenu = [this] { windowZoom.showMenu(); };
    windowZoom.open();
}

KasmoEchoEditor::~KasmoEchoEditor()
{
    // The look is a member and is gone before the base class is, so the window has to let go of it
    // first.
    setLookAndFeel (nullptr);
}

void KasmoEchoEditor::paint (juce::Graphics& g)
{
    // The design's gradient runs on above and below it, so that a margin is
    // of a piece with it.
    const auto design = windowZoom.getDesignBounds().toFloat();
    g.setGradientFill (KasmoEchoView::backgroundGradient (design.getY(), design.getBottom()));
    g.fillAll();
}

void KasmoEchoEditor::resized()
{
    windowZoom.editorResized();
}

void KasmoEchoEditor::setScaleFactor (float newScale)
{
    windowZoom.setHostScale (newScale);
}

void KasmoEchoEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        windowZoom.showMenu();
}
