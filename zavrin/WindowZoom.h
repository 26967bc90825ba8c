#pragma once

#include "zavrin/ScaledWindowConstrainer.h"
#include "zavrin/WindowScale.h"
#include "zavrin/WindowSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace zavrin
{

/**
    The zoom of a plug-in window whose design is laid out once, at a fixed
    size, and drawn as one picture at a scale: the host's scale or the
    desktop's, times the zoom the user chose from the window's menu,
    remembered per user (WindowSettings).

    The editor hands over the component that holds its design and its
    design's size, and becomes the place that the host gives the window: the
    design sits in the middle of that place, and any margin around it is the
    editor's to paint (getDesignBounds says where the design is).

    - A zoom chosen from the menu asks the host for the design's size at it.
    - A size that a host or a window manager gives the window becomes a zoom
      that fits the design into it, aspect kept, unless it is a size the
      window itself asked for before and the design fits in it at the zoom
      it has: a host that will not shrink keeps the larger size it had, and
      the design then stays at the chosen zoom in the middle of it.
    - The zoom on screen is the zoom remembered; one that cannot be
      remembered says why in the menu.
    - A window that an LV2 host embeds as an X11 window tells the host its
      size through its size hints, least, natural and greatest alike, after
      every change: a host with a larger place then centres it there rather
      than stretching it.

    The desktop's scale is read once per process, in the background
    (DesktopScale::readOnce); until it is known the window is drawn at 1.

    Message thread.
*/
class WindowZoom : private juce::Timer
{
public:
    struct Options
    {
        /** Where the chosen zoom is kept. */
        juce::File settingsFile = WindowSettings::getDefaultFile();

        /** The desktop's scale, waiting at most the given time. */
        std::function<std::optional<double> (int maxWaitMs)> desktopScale;
    };

    /** Reads the zoom and the scales; nothing is done to the editor yet, so
        that it may be a member of the editor built before its parts. */
    WindowZoom (juce::AudioProcessorEditor& editor, juce::Component& design, int designWidth, int designHeight);
    WindowZoom (juce::AudioProcessorEditor& editor, juce::Component& design, int designWidth, int designHeight, Options options);
    ~WindowZoom() override;

    /** Scales and sizes the editor: the end of the editor's constructor. */
    void open();

    /** What the editor's setScaleFactor override passes on: the host's scale
        (1 when it gives none, as the framework's wrappers do), in place of
        the desktop's. */
    void setHostScale (float scale);

    /** What the editor's resized() does: takes the editor's new size as a
        zoom or as a place, and puts the design in the middle of it. */
    void editorResized();

    /** Draws the window at a zoom, asks the host for its size and remembers
        it: what a choice from the menu does. */
    void choose (double zoom);

    /** The zoom menu, the current zoom marked, with a line saying why the
        last zoom chosen is not remembered when it is not. */
    juce::PopupMenu createMenu();

    /** Shows the menu inside the editor, so that it is drawn at its scale. */
    void showMenu();

    /** The user's zoom, or the one a host's size gave; 1 for 100 %. */
    double getZoom() const noexcept { return scale.getZoom(); }

    /** The scale at which the design is seen on screen. */
    double getScaleOnScreen() const noexcept { return scale.getOnScreen(); }

    /** Where the design sits in the editor, in the editor's own units. */
    juce::Rectangle<int> getDesignBounds() const { return design.getBounds(); }

    /** Takes up what was not known or not in place yet: the desktop's scale
        once it has been read, the size hints of an embedded window after the
        host's wrapper replaced them. A timer does it a few times a second. */
    void checkPending();

    /** Why the last zoom could not be remembered; empty when it was. */
    const juce::String& getSaveProblem() const noexcept { return saveProblem; }

private:
    void timerCallback() override;

    void apply();
    void askForDesignSize();
    void placeDesign();
    void remember();
    juce::Point<int> sizeInParent (juce::Point<int> editorSize) const;
    bool wasAskedFor (juce::Point<int> sizeInParentUnits) const;
    void updateEmbeddedWindowHints (bool always);

    juce::AudioProcessorEditor& editor;
    juce::Component& design;
    const int designWidth, designHeight;
    Options options;

    WindowScale scale;
    ScaledWindowConstrainer constrainer;

    /** Sizes asked of the host, in the units of the editor's parent. */
    std::vector<juce::Point<int>> askedFor;

    bool opened = false;
    bool resizingItself = false;
    bool desktopScalePending = false;
    juce::Point<int> hintedSize;
    juce::String saveProblem;

    JUCE_DECLARE_NON_COPYABLE (WindowZoom)
};

} // namespace zavrin
