#include "zavrin/WindowScale.h"

#include <gtest/gtest.h>

#include <limits>

using zavrin::WindowScale;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();
} // namespace

TEST (WindowScale, TheZoomMultipliesTheHostsScaleOrTheDesktopsNeverBoth)
{
    struct Case
    {
        double host, desktop, framework, zoom;
        double onScreen, editor;
    };

    const Case cases[] = {
        { 1, 1, 1, 1, 1, 1 },
        { 1, 2, 1, 1, 2, 2 },          // no scale from the host: the desktop's
        { 2, 2, 1, 1, 2, 2 },          // a host that follows the desktop: not twice
        { 1.5, 2, 1, 1, 1.5, 1.5 },    // the host's replaces the desktop's
        { 2, 1, 1, 1.5, 3, 3 },        // the zoom multiplies the host's
        { 1, 2, 1, 1.5, 3, 3 },        // ... or the desktop's
        { 1, 2, 2, 1, 2, 1 },          // the Standalone, already drawn at 2 by the framework
        { 1, 2, 2, 1.5, 3, 1.5 },      // ... and zoomed
        { 1, 1, 2, 1, 1, 0.5 },        // framework at 2 on a desktop that says 1: as large as in a host
        { 3, 1, 1, 3, 4, 4 },          // within the range
        { 1, 1, 1, 0.3, 0.5, 0.5 },    // ...at both ends
        { notANumber, 2, 1, 1, 2, 2 }, // values from outside that are no scale count as 1
        { -2, infinite, 0, notANumber, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.host << " " << c.desktop << " " << c.framework << " " << c.zoom);
        WindowScale scale;
        scale.setHostScale (c.host);
        scale.setDesktopScale (c.desktop);
        scale.setFrameworkScale (c.framework);
        scale.setZoom (c.zoom);
        EXPECT_DOUBLE_EQ (scale.getOnScreen(), c.onScreen);
        EXPECT_DOUBLE_EQ (scale.getEditorScale(), c.editor);
    }
}

TEST (WindowScale, ASizeBecomesTheZoomThatFitsTheDesignWithItsAspect)
{
    WindowScale scale;
    scale.setDesktopScale (2.0);

    // Measured in the parent's units, which are on-screen pixels in a plug-in.
    EXPECT_DOUBLE_EQ (scale.zoomToFit (1290, 795, 860, 530), 0.75);
    EXPECT_DOUBLE_EQ (scale.zoomToFit (1300, 775, 860, 530), 775.0 / 530.0 / 2.0); // the height decides
    EXPECT_DOUBLE_EQ (scale.zoomToFit (100, 100, 860, 530), 0.25);                 // the least scale, 0.5
    EXPECT_DOUBLE_EQ (scale.zoomToFit (100000, 100000, 860, 530), 2.0);            // the greatest, 4

    // In the Standalone the parent's units are already scaled by the framework.
    scale.setFrameworkScale (2.0);
    EXPECT_DOUBLE_EQ (scale.zoomToFit (860, 530, 860, 530), 1.0);

    // No size at all is no new zoom.
    scale.setZoom (1.5);
    EXPECT_DOUBLE_EQ (scale.zoomToFit (0, 530, 860, 530), 1.5);
    EXPECT_DOUBLE_EQ (scale.zoomToFit (notANumber, 530, 860, 530), 1.5);
}
