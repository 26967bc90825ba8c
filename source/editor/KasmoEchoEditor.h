#pragma once

#include "KasmoEchoProcessor.h"
#include "KasmoEchoView.h"
#include "KasmoLookAndFeel.h"

#include "zavrin/WindowZoom.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The plug-in's window: the design (KasmoEchoView), laid out once at
    860 × 530 and drawn as one picture at a scale, the host's or the
    desktop's times the zoom the user chose from the menu of a right click
    on the background (the kit's WindowZoom keeps it). The window is the place
    the host gives it: the design sits in its middle, and any margin around it
    is the design's own background.

    Everything runs on the message thread.
*/
class KasmoEchoEditor : public juce::AudioProcessorEditor
{
public:
    /** Builds the window for a processor that outlives it; message thread only. */
    explicit KasmoEchoEditor (KasmoEchoProcessor&);
    ~KasmoEchoEditor() override;

    /** The background, where the host's place is larger than the design. */
    void paint (juce::Graphics&) override;

    /** Takes any size as the window's zoom or its place (WindowZoom). */
    void resized() override;

    /** Takes the scale a host hands the window (1 when it gives none, as
        the framework's wrappers do) in place of the desktop's. */
    void setScaleFactor (float newScale) override;

    /** A right click on the background opens the zoom menu. */
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr int windowWidth = KasmoEchoView::designWidth;
    static constexpr int windowHeight = KasmoEchoView::designHeight;

    /** The user's zoom or the one a host's resize gave, 1 for 100 %. */
    double getZoom() const noexcept { return windowZoom.getZoom(); }

    /** Draws the window at a zoom, tells the host of the new size and
        remembers the zoom for new windows: what a choice from the menu does. */
    void chooseZoom (double zoom) { windowZoom.choose (zoom); }

    /** The zoom menu, with the current zoom marked: what a right click on
        the background shows. */
    juce::PopupMenu createZoomMenu() { return windowZoom.createMenu(); }

    /** The scale at which the window is seen on screen. */
    double getScaleOnScreen() const noexcept { return windowZoom.getScaleOnScreen(); }

    /** The design inside the window. */
    KasmoEchoView& getView() noexcept { return view; }

private:
    KasmoLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;
    KasmoEchoView view;

    // Declared last: it sizes the window, whose parts are then all there.
    zavrin::WindowZoom windowZoom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KasmoEchoEditor)
};
