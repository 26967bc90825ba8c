/*
 * Applies one range check to tempi from any source, and converts between tempo and text.
 */
#include "Tempo.h"

#include "PlainNumber.h"

#include <cmath>

namespace zavrin
{

bool Tempo::isUsable (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm >= minBpm && bpm <= maxBpm;
}

std::optional<double> Tempo::fromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto reading = PlainNumber::readStart (trimmed);

    if (! reading.has_value() || reading->start != 0)
        return {};

    // For "120bpm" the number ends at 3, leaving "bpm" as the unit.
    const auto unit = trimmed.substring (reading->end).trimStart();

    if (unit.isNotEmpty() && ! unit.equalsIgnoreCase ("bpm"))
        return {};

    if (! isUsable (reading->value))
        return {};

    return reading->value;
}

double Tempo::rounded (double bpm) noexcept
{
    return std::round (bpm * 100.0) / 100.0;
}

juce::String Tempo::toText (double bpm)
{
    auto text = juce::String (rounded (bpm), 2);

    // Zeros go before the point: "120.00" becomes "120." and then "120". Without a point, zeros
    // are part of the number and must stay.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text;
}

} // namespace zavrin
