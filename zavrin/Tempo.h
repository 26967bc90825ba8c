#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zavrin
{

/**
    Tempi that come from outside an application's audio code: typed or
    tapped by a user, kept in a settings file, or sent by another program.
    One range for all of them, one reader of a typed tempo, one way of
    writing one.

    Any thread; no state.
*/
struct Tempo
{
    /** The tempi taken, in BPM; anything else, or not a number, is none. */
    static constexpr double minBpm = 1.0;
    static constexpr double maxBpm = 1000.0;

    /** Whether a tempo is a finite number within the range. */
    static bool isUsable (double bpm) noexcept;

    /** A tempo as a user types it: a plain decimal number (zavrin::PlainNumber,
        no exponent), optionally followed by "BPM" in any case, with or
        without a space ("90", "92.5 BPM", "120bpm"). None for anything else,
        or for a tempo outside the range. */
    static std::optional<double> fromText (const juce::String& text);

    /** The tempo rounded to a hundredth of a BPM, as a tempo is kept. */
    static double rounded (double bpm) noexcept;

    /** A tempo written with at most two decimals and no trailing zeros
        ("90", "92.5", "133.33"), as fromText reads it back. */
    static juce::String toText (double bpm);
};

} // namespace zavrin
