#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace zavrin
{

/**
    How large a fixed-size window is drawn: its design, laid out once at one
    size, drawn as one picture at a scale made of the host's or the desktop's
    scale times the user's zoom.

    The host's scale (the one a host hands the editor, VST3's content scale
    or LV2's scale factor) replaces the desktop's, never multiplies it: a host
    that scales its plug-ins has already followed the desktop. The framework
    hands an editor 1 when the host says nothing, so 1 means "not known" and
    the desktop's scale stands. Where the framework itself already scales the
    window (the Standalone on a scaled display), the editor draws only what is
    left, so that the window ends up as large as it would in a host.

    A plain value: any thread, no allocation. Values from outside (a host, the
    environment, a settings file) go through the setters, which refuse what is
    not a finite positive number.
*/
class WindowScale
{
public:
    /** The least and the greatest scale at which the window is ever drawn on screen. */
    static constexpr double minimum = 0.5;
    static constexpr double maximum = 4.0;

    /** The zooms the window's menu offers. */
    static constexpr std::array<double, 8> zoomSteps { 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 };

    /** The scale the host hands the editor; anything but a finite positive number counts as 1. */
    void setHostScale (double scale) noexcept;

    /** The desktop's scale; anything but a finite positive number counts as 1. */
    void setDesktopScale (double scale) noexcept;

    /** The part of the scale that the framework already applies to the window. */
    void setFrameworkScale (double scale) noexcept;

    /** The user's zoom; anything but a finite positive number counts as 1. */
    void setZoom (double zoom) noexcept;

    double getZoom() const noexcept { return zoom; }

    /** The host's scale when it gave one, otherwise the desktop's. */
    double getBase() const noexcept;

    /** The scale at which the window appears on screen: base times zoom, within the range. */
    double getOnScreen() const noexcept;

    /** The scale the editor applies to itself: what the framework leaves to do. */
    double getEditorScale() const noexcept;

    /** The zoom at which a design of designWidth x designHeight fills as much
        of an area of width x height as it can with its aspect kept, within
        the range; the area is measured as the editor's parent measures it,
        that is after the editor's own scale. */
    double zoomToFit (double width, double height, double designWidth, double designHeight) const noexcept;

    /** True for a zoom that a settings file may hold: finite, within the range. */
    static bool isUsableZoom (double zoom) noexcept;

    /** What a desktop's scale asks for beyond the scale at which the
        framework already draws a display's windows: the global scale an
        application sets so that all its windows follow the desktop; 1 when
        nothing is missing or either is not a finite positive number. */
    static double scaleBeyondDisplay (double desktopScale, double displayScale) noexcept;

    /** True when two scales are the same for every purpose here. */
    static bool same (double a, double b) noexcept;

private:
    double host = 1.0;
    double desktop = 1.0;
    double framework = 1.0;
    double zoom = 1.0;
};

} // namespace zavrin
