#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace zavrin
{

/**
    A play head for an application that is its own host, such as a plug-in's
    Standalone: it gives the processor a tempo and nothing else (no position,
    no transport state).

    setBpm() may be called on any thread; getPosition() runs on the audio
    thread and reads the tempo without a lock or an allocation.
*/
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    /** The tempo given when the one at construction is not usable. */
    static constexpr double fallbackBpm = 120.0;

    explicit TempoPlayHead (double initialBpm) noexcept;

    /** Sets the tempo given from now on; one that zavrin::Tempo does not
        take is ignored. Any thread. */
    void setBpm (double bpm) noexcept;

    double getBpm() const noexcept { return bpm.load(); }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    std::atomic<double> bpm;

    JUCE_DECLARE_NON_COPYABLE (TempoPlayHead)
};

} // namespace zavrin
