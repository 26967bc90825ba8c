#pragma once

#include <array>
#include <optional>

namespace zavrin
{

/**
    A tempo tapped by hand: the average of the intervals between the last
    taps, so that one uneven tap moves it little.

    A tap longer than maxGapSeconds after the one before (slower than
    30 BPM), or not after it at all, starts a new count. A value type; one
    thread at a time.
*/
class TapTempo
{
public:
    static constexpr double maxGapSeconds = 2.0;
    /** How many of the last intervals are averaged. */
    static constexpr int maxIntervals = 8;

    /** Takes a tap at a time in seconds on any steady clock. From the
        second tap of a count on, gives the tempo of its taps in BPM, when
        that is a usable one (zavrin::Tempo). */
    std::optional<double> tap (double seconds) noexcept;

    /** Forgets the taps so far. */
    void reset() noexcept { count = 0; }

private:
    std::array<double, maxIntervals + 1> times {};
    int count = 0;
};

} // namespace zavrin
