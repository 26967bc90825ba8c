#pragma once

#include <cmath>

namespace zavrin
{

/** Where a linear ramp stops at its target. */
enum class Landing
{
    /** On the step that would reach or pass the target. */
    atTarget,
    /** Already once less than half a step remains, so that float rounding
        never adds a step to a ramp of a whole number of steps (the bypass
        fade lasts exactly its 20 ms). */
    withinHalfStep
};

/** One step of a linear ramp from value towards target, stopping there as
    the landing says. Both landings give the same values but at the last
    step; each ramp keeps the one it was built with, as the output depends on
    it bit for bit. Any thread; never allocates. */
inline float stepTowards (float value, float target, float step, Landing landing) noexcept
{
    if (landing == Landing::atTarget)
        return value < target ? (value + step < target ? value + step : target) : (value - step > target ? value - step : target);

    const auto next = value < target ? value + step : value - step;
    const auto overshot = (next - target) * (value - target) < 0.0f;
    return overshot || std::abs (target - next) < 0.5f * step ? target : next;
}

} // namespace zavrin
