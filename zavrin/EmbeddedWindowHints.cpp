// The framework's X11 declarations (its window system and the X library's
// functions, which it loads at run time) come with its headers only when asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "zavrin/EmbeddedWindowHints.h"

namespace zavrin
{

void EmbeddedWindowHints::fixSize (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = reinterpret_cast<::Window> (peer.getNativeHandle());

    if (display == nullptr || window == 0)
        return;

    const auto physical = (peer.getBounds().toDouble() * peer.getPlatformScaleFactor()).getSmallestIntegerContainer();
    auto* x11 = juce::X11Symbols::getInstance();
    auto* hints = x11->xAllocSizeHints();

    if (hints == nullptr)
        return;

    hints->flags = PMinSize | PMaxSize | PBaseSize;
    hints->min_width = hints->max_width = hints->base_width = physical.getWidth();
    hints->min_height = hints->max_height = hints->base_height = physical.getHeight();

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xSetWMNormalHints (display, window, hints);
        x11->xFlush (display);
    }

    x11->xFree (hints);
#else
    juce::ignoreUnused (peer);
#endif
}

} // namespace zavrin
