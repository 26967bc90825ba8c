#include "NoteDivision.h"

#include "KasmoEchoProcessor.h"

#include <cmath>

namespace kasmo::cli
{
namespace
{
/** A whole number of a few digits, as a note value's numerator or denominator. */
std::optional<int> smallWholeNumber (const juce::String& text)
{
    const auto t = text.trim();

    if (t.isEmpty() || t.length() > 3 || ! t.containsOnly ("0123456789"))
        return {};

    return t.getIntValue();
}

/** Takes a dotted or triplet marking off either end of a text; returns the
    factor it stands for, 1 when there is none. */
double takeMarking (juce::String& text)
{
    const struct
    {
        const char* word;
        double factor;
    } words[] = { { "dotted", 1.5 }, { "triplet", 2.0 / 3.0 } };

    for (const auto& w : words)
    {
        const juce::String word (w.word);

        if (text.startsWith (word + " "))
        {
            text = text.substring (word.length()).trim();
            return w.factor;
        }

        if (text.endsWith (word))
        {
            text = text.dropLastCharacters (word.length()).trim();
            return w.factor;
        }
    }

    // "1/8." and the divisions' own "1/8d" and "1/8t".
    const struct
    {
        juce::juce_wchar mark;
        double factor;
    } marks[] = { { '.', 1.5 }, { 'd', 1.5 }, { 't', 2.0 / 3.0 } };

    for (const auto& m : marks)
    {
        if (text.getLastCharacter() == m.mark)
        {
            text = text.dropLastCharacters (1).trim();
            return m.factor;
        }
    }

    return 1.0;
}
} // namespace

std::optional<int> NoteDivision::find (const juce::String& written)
{
    auto text = written.trim().toLowerCase();
    const auto factor = takeMarking (text);

    const auto slash = text.indexOfChar ('/');

    if (slash < 0)
        return {};

    const auto numerator = smallWholeNumber (text.substring (0, slash));
    const auto denominator = smallWholeNumber (text.substring (slash + 1));

    if (! numerator.has_value() || ! denominator.has_value() || *numerator == 0 || *denominator == 0)
        return {};

    const auto beats = 4.0 * *numerator / *denominator * factor;
    const auto& divisions = KasmoEchoProcessor::divisions();

    for (size_t i = 0; i < divisions.size(); ++i)
        if (std::abs (beats - static_cast<double> (divisions[i].beats)) < 1.0e-6)
            return static_cast<int> (i);

    return {};
}

} // namespace kasmo::cli
