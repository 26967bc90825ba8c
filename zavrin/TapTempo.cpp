/*
 * Keeps a sliding window of tap times, oldest first, and derives the tempo from its two ends.
 */
#include "TapTempo.h"

#include "Tempo.h"

#include <cmath>

namespace zavrin
{

std::optional<double> TapTempo::tap (double seconds) noexcept
{
    if (! std::isfinite (seconds))
    {
        reset();
        return {};
    }

    if (count > 0)
    {
        const auto gap = seconds - times[static_cast<size_t> (count - 1)];

        // The tap itself is still stored below, as the first of the new count.
        if (! (gap > 0.0 && gap <= maxGapSeconds))
            count = 0;
    }

    // The oldest tap makes room once the window is full.
    if (count == static_cast<int> (times.size()))
    {
        for (size_t i = 1; i < times.size(); ++i)
            times[i - 1] = times[i];

        --count;
    }

    times[static_cast<size_t> (count++)] = seconds;

    if (count < 2)
        return {};

    // The intervals sum to last minus first: taps at 0, 0.5 and 1 give 60 * 2 / 1 = 120.
    const auto bpm = 60.0 * (count - 1) / (times[static_cast<size_t> (count - 1)] - times[0]);
    return Tempo::isUsable (bpm) ? std::optional<double> (bpm) : std::nullopt;
}

} // namespace zavrin
