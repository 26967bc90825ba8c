#pragma once

#include "zavrin/JackTransport.h"
#include "zavrin/TapTempo.h"
#include "zavrin/TempoPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/**
    The tempo the Standalone gives its processor, as a host gives one: JACK
    transport's while a timebase master runs it (a DAW, a MIDI clock bridge),
    otherwise the tempo the user typed or tapped, which the Standalone's
    settings keep. Before the user gives one, 120 BPM, the tempo the
    processor follows in a host that gives none.

    It reads JACK's transport ten times a second on the message thread; the
    processor takes the tempo from its play head, which the audio thread
    reads without a lock, and the window's read-out hears of it between
    blocks too (KasmoEchoProcessor::hostTempoChanged).

    Message thread only.
*/
class StandaloneTempo : public juce::ChangeBroadcaster,
                        private juce::Timer
{
public:
    /** Where the typed tempo is kept among the Standalone's settings. */
    static constexpr const char* settingsKey = "tempoBpm";
    static constexpr double defaultBpm = 120.0;
    static constexpr int transportReadsPerSecond = 10;

    enum class Source
    {
        typed,
        transport
    };

    /** settings: where the typed tempo is kept (none keeps it for this run
        only). transport: JACK's, or none. Reads JACK's transport once at
        once, then from a timer. */
    StandaloneTempo (juce::PropertySet* settings, std::unique_ptr<zavrin::JackTransport> transport);
    ~StandaloneTempo() override;

    /** Gives the tempo to a processor through its play head, set under its
        callback lock so that no block sees the play head change midway. */
    void attachTo (juce::AudioProcessor&);

    /** Takes the play head back from the processor attached, which must
        still exist; before it is deleted or replaced. */
    void detach();

    /** The tempo given now, and where it comes from. */
    double getBpm() const noexcept { return playHead.getBpm(); }
    Source getSource() const noexcept { return source; }

    /** The tempo the user typed or tapped (or the default). */
    double getTypedBpm() const noexcept { return typedBpm; }

    /** Takes a tempo the user typed ("90", "92.5 BPM"); false, changing
        nothing, when the text is not one (zavrin::Tempo::fromText). */
    bool setTypedText (const juce::String& text);

    /** Takes a typed tempo, rounded to a hundredth; one zavrin::Tempo does
        not take is ignored. */
    void setTypedBpm (double bpm);

    /** A tap at a time in seconds on a steady clock: from the second tap of
        a count on, the tapped tempo becomes the typed one. */
    void tapAt (double seconds);

    /** A tap now. */
    void tap();

    /** Reads JACK's transport and gives whichever tempo counts now: what the
        timer does. */
    void update();

private:
    void timerCallback() override { update(); }

    juce::PropertySet* settings;
    std::unique_ptr<zavrin::JackTransport> transport;
    zavrin::TapTempo taps;
    double typedBpm = defaultBpm;
    Source source = Source::typed;
    zavrin::TempoPlayHead playHead { defaultBpm };
    juce::AudioProcessor* attached = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneTempo)
};
