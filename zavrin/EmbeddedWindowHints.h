#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrin
{

/**
    The size hints of a window that a host embeds (an LV2 plug-in's X11
    window inside a GTK or Qt host, through suil): what the host reads as the
    window's least, natural and greatest size.

    The framework writes none that last: each time it moves or resizes a
    window it replaces the hints with its position and size alone, and the
    host then takes the size it last asked for as the least it may give, and
    the window's first size as its natural one. A host that kept a larger
    place would stretch the window over it.

    Message thread; on the framework's own connection to the X server, so
    that the hints follow the framework's resize in order. Elsewhere than on
    X11 it does nothing.
*/
struct EmbeddedWindowHints
{
    /** Tells the host that the peer's window takes its present size and no
        other: least, natural and greatest. */
    static void fixSize (juce::ComponentPeer& peer);
};

} // namespace zavrin
