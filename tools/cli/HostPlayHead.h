#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kasmo::cli
{

/**
    The transport of an offline host: playing from the start of the file at a
    fixed tempo in 4/4, advanced by the renderer after every block.

    Used on the rendering thread only.
*/
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead (double bpmToUse, double sampleRateToUse);

    juce::Optional<PositionInfo> getPosition() const override;

    /** Moves the transport on by a block of the given length. */
    void advance (int numSamples) noexcept;

private:
    double bpm;
    double sampleRate;
    juce::int64 samplePosition = 0;
};

} // namespace kasmo::cli
