/*
 * Combines the host's, desktop's and framework's scales with the user's zoom. The setters turn
 * unusable values into 1, so the getters can multiply and divide without checks of their own.
 * zoomToFit runs the calculation backwards, from an area to a zoom.
 */
#include "WindowScale.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{
namespace
{
double positiveOrOne (double value) noexcept
{
    return std::isfinite (value) && value > 0.0 ? value : 1.0;
}
} // namespace

void WindowScale::setHostScale (double scale) noexcept { host = positiveOrOne (scale); }

void WindowScale::setDesktopScale (double scale) noexcept { desktop = positiveOrOne (scale); }

void WindowScale::setFrameworkScale (double scale) noexcept { framework = positiveOrOne (scale); }

void WindowScale::setZoom (double newZoom) noexcept { zoom = positiveOrOne (newZoom); }

double WindowScale::getBase() const noexcept
{
    return same (host, 1.0) ? desktop : host;
}

double WindowScale::getOnScreen() const noexcept
{
    // Only the result is limited, not the stored zoom: base 2 with zoom 3 gives 6, drawn at 4.
    return std::clamp (getBase() * zoom, minimum, maximum);
}

double WindowScale::getEditorScale() const noexcept
{
    return getOnScreen() / framework;
}

double WindowScale::zoomToFit (double width, double height, double designWidth, double designHeight) const noexcept
{
    // Negating the whole test also catches NaN, which fails every comparison.
    if (! (width > 0.0 && height > 0.0 && designWidth > 0.0 && designHeight > 0.0))
        return zoom;

    // The parent's units are the framework's: on screen they are that much larger.
    const auto fit = std::min (width / designWidth, height / designHeight) * framework;

    if (! std::isfinite (fit))
        return zoom;

    // The limits apply on screen, so the base is divided out last: 1200 x 500 for a design of 800
    // x 400 fits at 1.25, which is zoom 0.625 at base 2.
    return std::clamp (fit, minimum, maximum) / getBase();
}

bool WindowScale::isUsableZoom (double value) noexcept
{
    return std::isfinite (value) && value >= minimum && value <= maximum;
}

double WindowScale::scaleBeyondDisplay (double desktopScale, double displayScale) noexcept
{
    if (! (std::isfinite (desktopScale) && std::isfinite (displayScale) && desktopScale > 0.0 && displayScale > 0.0))
        return 1.0;

    // Desktop 3 over display 2 gives 1.5; a desktop below the display gives 1, never a reduction.
    return desktopScale > displayScale ? std::min (desktopScale / displayScale, maximum) : 1.0;
}

bool WindowScale::same (double a, double b) noexcept
{
    return std::abs (a - b) < 1.0e-6;
}

} // namespace zavrin
