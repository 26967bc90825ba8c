#include "ScaledWindowConstrainer.h"

#include "WindowScale.h"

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
    if (! (scale > 0.0))
        return;

    const auto least = WindowScale::minimum / scale;
    const auto greatest = WindowScale::maximum / scale;
    setSizeLimits (juce::roundToInt (width * least), juce::roundToInt (height * least),
                   juce::roundToInt (width * greatest), juce::roundToInt (height * greatest));
}

void ScaledWindowConstrainer::checkBounds (juce::Rectangle<int>&, const juce::Rectangle<int>&,
                                           const juce::Rectangle<int>&, bool, bool, bool, bool)
{
}

} // namespace zavrin
