#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrin
{

/**
    What a window of a fixed design, drawn as one picture at any scale, tells
    a host that asks which sizes it takes (a VST3 host through
    checkSizeConstraint, which reads the aspect and the limits): the design's
    aspect, between the least and the greatest scale of WindowScale.

    It leaves alone any size that a wrapper hands the editor through it (the
    LV2 and Standalone wrappers do): the editor turns any size it is given
    into a zoom of its own and keeps its design's size, so a size pared down
    here would only leave part of the host's place unused.

    Message thread.
*/
class ScaledWindowConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    ScaledWindowConstrainer (int designWidth, int designHeight);

    /** Sets the limits, which are in the editor's own units, for an editor
        that is now seen on screen at this scale. */
    void setScaleOnScreen (double scale);

    /** Leaves the bounds as they are. */
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    int width, height;
};

} // namespace zavrin
