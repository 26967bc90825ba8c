#pragma once

#include <cmath>

namespace kasmo
{

/**
    A one-pole glide towards a target, stepped by its owner at a fixed control
    rate; it snaps onto the target once it is closer than the snap threshold,
    so that a settled glide costs nothing. Audio thread only.
*/
struct OnePoleSmoother
{
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
    float snapThreshold = 0.0001f;

    /** Sets current value and target together. */
    void jumpTo (float value) noexcept
    {
        current = value;
        target = value;
    }

    /** True while the current value has not reached the target. */
    bool isMoving() const noexcept { return current != target; }

    /** One glide step; returns whether the value was moving. */
    bool step() noexcept
    {
        if (! isMoving())
            return false;

        current += coefficient * (target - current);

        if (std::abs (target - current) < snapThreshold)
            current = target;

        return true;
    }
};

} // namespace kasmo
