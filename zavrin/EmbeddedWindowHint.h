#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrin
{

/**
    Tells a host that embeds a plug-in's X11 window which size the window
    wants, in the host's own units, where the host reads it: the window's
    normal size hints (suil's GTK 3 wrapper takes its natural size from them,
    as a size in GTK's units).

    The framework writes these hints itself, in pixels, whenever the window's
    size changes; call this after each change. It writes on the framework's
    own connection to the X server, so the two arrive in order.

    Message thread; does nothing where there is no X11 window.
*/
class EmbeddedWindowHint
{
public:
    /** Writes the size into the hints of the window that holds a component. */
    static void setNaturalSize (juce::Component& component, int width, int height);
};

} // namespace zavrin
