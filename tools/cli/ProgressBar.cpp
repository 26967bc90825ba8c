/*
 * Draws a single terminal line and rewrites it in place as the work advances. update may be called
 * as often as the caller likes: it returns early until a redraw is due, then passes a capped count
 * to draw. draw records that a line is on screen, and the destructor erases only in that case.
 */
#include "ProgressBar.h"

#include <unistd.h>

namespace kasmo::cli
{
namespace
{
constexpr int barWidth = 30;

double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
} // namespace

// The total is raised to at least 1, so an empty job cannot make draw divide by zero.
ProgressBar::ProgressBar (const juce::String& labelToShow, juce::int64 totalWork, double rate, std::FILE* streamToUse)
    : label (labelToShow),
      total (juce::jmax (static_cast<juce::int64> (1), totalWork)),
      sampleRate (rate),
      stream (streamToUse),
      enabled (::isatty (::fileno (streamToUse)) != 0),
      startTime (now())
{
}

ProgressBar::~ProgressBar()
{
    if (shown)
    {
        // Returns to the start of the line and clears to its end; draw writes no newline, so the
        // next output starts on a clean line.
        std::fputs ("\r\033[K", stream);
        std::fflush (stream);
    }
}

void ProgressBar::update (juce::int64 done)
{
    if (! enabled)
        return;

    const auto t = now();
    const auto elapsed = t - startTime;

    // The delay also keeps elapsed above zero for the division in draw.
    if (elapsed < delaySeconds || t - lastDraw < 1.0 / redrawsPerSecond)
        return;

    lastDraw = t;
    draw (juce::jmin (done, total), elapsed);
}

void ProgressBar::draw (juce::int64 done, double elapsed)
{
    // For 480000 of 960000 frames at 48000 Hz after 5 s, the fraction is 0.5: 15 of 30 marks, 50%,
    // 10.0 s of audio and a speed of 10 / 5 = 2.
    const auto fraction = static_cast<double> (done) / static_cast<double> (total);
    const auto filled = juce::jlimit (0, barWidth, juce::roundToInt (fraction * barWidth));
    const auto audioSeconds = static_cast<double> (done) / sampleRate;

    const auto line = label + " [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", barWidth - filled) + "] " + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%  " + juce::String (audioSeconds, 1) + " s of audio, " + juce::String (audioSeconds / elapsed, 0) + "x real time";

    std::fputs (("\r\033[K" + line).toRawUTF8(), stream);
    std::fflush (stream);
    shown = true;
}

} // namespace kasmo::cli
