// Tempi from outside an application's audio code: typed, kept in settings,
// tapped, or sent by JACK's timebase master; and the play head that hands
// one to a processor.

#include "zavrin/JackTransport.h"
#include "zavrin/TapTempo.h"
#include "zavrin/Tempo.h"
#include "zavrin/TempoPlayHead.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using zavrin::Tempo;

// A refused text gives an empty optional, neither 0 nor the nearest tempo in range: "1000.01" must
// not come back as 1000.
TEST (Tempo, ReadsWhatAUserTypesAndNothingElse)
{
    const struct
    {
        const char* text;
        std::optional<double> bpm;
    } cases[] = {
        { "90", 90.0 },
        { "92.5", 92.5 },
        { " 120 BPM ", 120.0 },
        { "120bpm", 120.0 },
        { "60 Bpm", 60.0 },
        { "+90", 90.0 },
        { "1", 1.0 },
        { "1000", 1000.0 },
        // Outside the range, signs and units that are not a tempo's.
        { "0", std::nullopt },
        { "0.99", std::nullopt },
        { "1000.01", std::nullopt },
        { "-90", std::nullopt },
        { "90 ms", std::nullopt },
        { "90 BPMs", std::nullopt },
        { "BPM", std::nullopt },
        { "", std::nullopt },
        // Not plain decimal numbers.
        { "1e2", std::nullopt },
        { "90,5", std::nullopt },
        { "9 0", std::nullopt },
        { "0x5A", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "1e999", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Tempo::fromText (juce::String::fromUTF8 (c.text)), c.bpm) << c.text;
}

TEST (Tempo, WritesAHundredthAtMostAndReadsItBack)
{
    // 99.999 to the hundredth is 100.00, and zeros at the end are dropped, so "100" is written.
    const struct
    {
        double bpm;
        const char* text;
    } cases[] = { { 90.0, "90" }, { 92.5, "92.5" }, { 133.3333, "133.33" }, { 99.999, "100" }, { 1000.0, "1000" }, { 1.0, "1" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Tempo::toText (c.bpm), c.text) << c.bpm;
        // The text holds only the rounded tempo, so the way back is compared with rounded():
        // 133.3333 is written as "133.33" and no longer equals the input.
        EXPECT_EQ (Tempo::fromText (Tempo::toText (c.bpm)), Tempo::rounded (c.bpm)) << c.bpm;
    }
}

TEST (TapTempo, AveragesTheLastIntervalsAndStartsOverAfterAPause)
{
    // The tempo is 60 over the mean interval. The uneven taps are 0.5, 0.6 and 0.4 s apart, mean
    // 0.5, so 120; the count begun at 3.0 has one interval of 0.75 s, so 80. In the eight-interval
    // case all ten intervals would average 0.6 s and give 100, while the last eight are 0.5 s
    // each. Taps 0.01 s apart would be 6000, which is refused.
    const struct
    {
        const char* what;
        std::vector<double> taps;
        std::optional<double> bpm; // after the last tap
    } cases[] = {
        { "one tap is no tempo", { 10.0 }, std::nullopt },
        { "two taps half a second apart", { 10.0, 10.5 }, 120.0 },
        { "an uneven tap moves the average only", { 0.0, 0.5, 1.1, 1.5 }, 120.0 },
        { "a pause over two seconds starts a new count", { 0.0, 0.5, 3.0 }, std::nullopt },
        { "and the new count goes on", { 0.0, 0.5, 3.0, 3.75 }, 80.0 },
        { "a tap back in time starts over", { 5.0, 5.5, 4.0 }, std::nullopt },
        { "only the last eight intervals count", { 0.0, 1.0, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0 }, 120.0 },
        { "faster than any tempo", { 0.0, 0.01 }, std::nullopt },
        { "a time that is not a number", { 0.0, 0.5, std::numeric_limits<double>::quiet_NaN() }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        // Taps add up inside the object, so each case needs a fresh one.
        zavrin::TapTempo taps;
        std::optional<double> last;
        for (const auto t : c.taps)
            last = taps.tap (t);

        // Past this line both optionals are set or both are empty, so testing c.bpm alone guards
        // both dereferences. A mismatch ends the test with the later cases not run.
        ASSERT_EQ (last.has_value(), c.bpm.has_value()) << c.what;
        if (c.bpm.has_value())
        {
            // Intervals such as 1.1 - 0.5 are not exact in binary, hence the tolerance.
            EXPECT_NEAR (*last, *c.bpm, 1.0e-9) << c.what;
        }
    }
}

TEST (TempoPlayHead, GivesItsTempoAndIgnoresWhatIsNoTempo)
{
    zavrin::TempoPlayHead head (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (head.getBpm(), 120.0);

    head.setBpm (90.0);
    // 90 is set first to tell two outcomes apart: a refused tempo keeps the last good one and does
    // not go back to the 120 of a bad start.
    for (const auto garbage : { 0.0, -90.0, 1.0e9, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        head.setBpm (garbage);

    const auto position = head.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (position->getBpm(), juce::makeOptional (90.0));
    EXPECT_FALSE (position->getTimeInSamples().hasValue());
    EXPECT_FALSE (position->getIsPlaying());
}

TEST (JackTransport, OnlyATimebaseMastersUsableTempoCounts)
{
    constexpr auto bbt = zavrin::JackTransport::barBeatTickValid;

    // Being above zero is not enough: denorm_min() is positive, yet far too small for a tempo, and
    // 1.0e6 is too large.
    const struct
    {
        std::uint32_t valid;
        double bpm;
        std::optional<double> tempo;
    } cases[] = {
        { bbt, 90.0, 90.0 },
        { bbt | 0x20 | 0x40, 133.5, 133.5 },
        { 0, 90.0, std::nullopt },    // no timebase master: the field is left over
        { 0x20, 90.0, std::nullopt }, // other fields valid, not the bar and beat
        { bbt, 0.0, std::nullopt },
        { bbt, -120.0, std::nullopt },
        { bbt, 1.0e6, std::nullopt },
        { bbt, std::numeric_limits<double>::quiet_NaN(), std::nullopt },
        { bbt, std::numeric_limits<double>::infinity(), std::nullopt },
        { bbt, std::numeric_limits<double>::denorm_min(), std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zavrin::JackTransport::tempoFromPosition (c.valid, c.bpm), c.tempo) << c.valid << " " << c.bpm;
}
