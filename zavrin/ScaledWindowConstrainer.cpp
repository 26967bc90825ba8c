/*
 * Turns a range of on-screen scales into size limits in the editor's units, dividing by the scale
 * the editor is already seen at. The aspect is set once at construction; the limits are replaced
 * on each accepted scale.
 */
#include "ScaledWindowConstrainer.h"

#include "WindowScale.h"

#include <cmath>

namespace zavrin
{

ScaledWindowConstrainer::ScaledWindowConstrainer (int designWidth, int designHeight)
    : width (designWidth), height (designHeight)
{
    setFixedAspectRatio (static_cast<double> (width) / static_cast<double> (height));
    setScaleOnScreen (1.0);
}

void ScaledWindowConstrainer::setScaleOnScreen (double scale)
{
    // Written as a negation so that NaN is refused along with zero and negatives, keeping the
    // earlier limits.
    if (! (scale > 0.0))
        return;

    // Whole pixels within the range, never outside it.
    const auto least = WindowScale::minimum / scale;
    const auto greatest = WindowScale::maximum / scale;
    setSizeLimits (static_cast<int> (std::ceil (width * least)), static_cast<int> (std::ceil (height * least)),
                   static_cast<int> (std::floor (width * greatest)), static_cast<int> (std::floor (height * greatest)));
}

void ScaledWindowConstrainer::checkBounds (juce::Rectangle<int>&, const juce::Rectangle<int>&,
                                           const juce::Rectangle<int>&, bool, bool, bool, bool)
{
}

} // namespace zavrin
