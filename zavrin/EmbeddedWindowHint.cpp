// The framework's X11 window system, for its connection to the server.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "EmbeddedWindowHint.h"

namespace zavrin
{

// The hints struct comes from XAllocSizeHints zeroed, and XSetWMNormalHints replaces the whole
// property, so minimum or maximum sizes set earlier do not survive this call.
void EmbeddedWindowHint::setNaturalSize (juce::Component& component, int width, int height)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

    // The peer is null while the component is in no window, and the window system is null until
    // the framework has created it.
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr || width <= 0 || height <= 0)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    const auto window = reinterpret_cast<::Window> (peer->getNativeHandle());
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    if (auto* hints = x11->xAllocSizeHints())
    {
        hints->flags = USSize | USPosition;
        hints->width = width;
        hints->height = height;
        x11->xSetWMNormalHints (system->getDisplay(), window, hints);
        x11->xFree (hints);
        // Xlib buffers requests, so without the flush the host might see the hints much later.
        x11->xFlush (system->getDisplay());
    }
#else
    juce::ignoreUnused (component, width, height);
#endif
}

} // namespace zavrin
