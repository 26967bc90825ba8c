#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace kasmo::cli
{

/**
    A one-line progress bar on a terminal, for work that takes a while.

    It shows nothing unless the stream is a terminal, and nothing until the
    work has run for delaySeconds, so short renders and scripts that capture
    standard error see no bar at all. Redrawn at most redrawsPerSecond times;
    the line is cleared when the bar goes.
*/
class ProgressBar
{
public:
    static constexpr double delaySeconds = 2.0;
    static constexpr double redrawsPerSecond = 10.0;

    /** @param label        what is being done, shown before the bar
        @param total        the amount of work, in frames
        @param sampleRate   to show the frames as seconds of audio
        @param stream       where to draw; normally stderr
    */
    ProgressBar (const juce::String& label, juce::int64 total, double sampleRate, std::FILE* stream = stderr);
    ~ProgressBar();

    void update (juce::int64 done);

    /** Whether the stream is a terminal, i.e. whether the bar will ever show. */
    bool isEnabled() const noexcept { return enabled; }

private:
    void draw (juce::int64 done, double elapsed);

    juce::String label;
    juce::int64 total;
    double sampleRate;
    std::FILE* stream;
    bool enabled;
    bool shown = false;
    double startTime;
    double lastDraw = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ProgressBar)
};

} // namespace kasmo::cli
