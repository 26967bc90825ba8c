/*
 * Derives the whole transport from one running sample count, so seconds, beats and bars always
 * agree; getPosition reads the count and advance moves it on.
 */
#include "HostPlayHead.h"

namespace kasmo::cli
{

HostPlayHead::HostPlayHead (double bpmToUse, double sampleRateToUse)
    : bpm (bpmToUse), sampleRate (sampleRateToUse)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    constexpr double beatsPerBar = 4.0;

    const auto seconds = static_cast<double> (samplePosition) / sampleRate;
    const auto beats = seconds * bpm / 60.0;

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (beats);
    // Rounds down to a whole bar: 3.5 s at 120 BPM is beat 7, in the bar that began at beat 4.
    info.setPpqPositionOfLastBarStart (std::floor (beats / beatsPerBar) * beatsPerBar);
    info.setIsPlaying (true);
    return info;
}

void HostPlayHead::advance (int numSamples) noexcept
{
    samplePosition += numSamples;
}

} // namespace kasmo::cli
