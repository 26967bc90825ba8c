#pragma once

#include <array>

#include "EchoEngine.h"
#include "zavrin/BypassFader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

/**
    The audio processor of Kasmo Echo: one per plug-in instance.

    It keeps what a host deals with: the parameters, their texts and the
    saved state, the channel layouts, the latency, the bypass fader and the
    values the window shows. The sound is the EchoEngine's. The host drives
    it through processBlock and processBlockBypassed on its audio thread;
    both go through the bypass fader, which hands chunks of at most the
    prepared block size to the engine, with the parameters read once per
    chunk through the raw value pointers of apvts, never by searching the
    tree on the audio thread.
*/
class KasmoEchoProcessor : public juce::AudioProcessor
{
public:
    KasmoEchoProcessor();
    ~KasmoEchoProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    /** The parameters, and the name of the preset they were last set from,
        as the host keeps them. Any thread but the audio thread. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Loads a state the host kept, when it is one (anything else changes
        nothing): the parameters without notifying the host, and the preset's
        name (none in a state that names none). Any thread but the audio thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** A value for some of the parameters, in the order the host sees them;
        none for a parameter a state does not name. */
    using ParameterValues = std::vector<std::optional<float>>;

    /** The parameters' values (0 to 1) that a saved state would load, read
        exactly as setStateInformation reads it, without touching this
        processor; nothing when the state would be refused. Any thread but
        the audio thread. */
    std::optional<ParameterValues> valuesInState (const void* data, size_t sizeInBytes) const;

    /** The values the parameters have now, in the order the host sees them. */
    ParameterValues currentValues() const;

    /** Sets the parameters as the user turning them would, from a preset:
        every change inside a change gesture and notified to the host (all the
        gestures open together, so that a host that groups them makes one
        undo step of it), gliding as a knob turn does; then names the preset.
        Message thread, never from within a host's state loading. */
    void applyPreset (const juce::String& name, const ParameterValues& values);

    /** The name of the preset the parameters were last set from, kept in
        the saved state; empty for none. Any thread but the audio thread. */
    juce::String getPresetName() const;

    /** Names the preset the parameters now stand for (after a save), or none. */
    void setPresetName (const juce::String& name);

    /** A preset's name as a saved state may hold it: at most this many characters. */
    static constexpr int maxPresetNameLength = 100;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** The engine's controls as the parameters and the host's tempo give
        them now: each parameter read once. Audio thread or any other. */
    kasmo::EchoSettings currentSettings() const noexcept;

    /** The engine's controls as the parameters give them now, a synced delay
        following the given tempo (in BPM). Any thread. */
    kasmo::EchoSettings settingsAt (double bpm) const noexcept;

    /** The delay time the loop would use for the parameters as they are now
        and the last tempo (lastBpm): what the window shows while no chunk
        runs. Any thread; never locks. */
    float delayMsAtLastTempo() const noexcept;

    /** For a host that knows its tempo between blocks, as the Standalone
        knows the one it gives through its play head: the read-out follows it
        while no chunk runs. Blocks still take theirs from the play head. A
        tempo that is not a finite positive number is ignored. Any thread. */
    void hostTempoChanged (double bpm) noexcept;

    /** The loudest echo still on its way round the loop, at the level it
        would reach the output: what an offline render waits for before it
        ends a tail. Scans the delay lines, so call it between blocks, on the
        thread that processes them, never from within one. */
    float echoesStillToCome() const;

    /** The fourteen parameters, in the order the host sees them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** A note length the synced delay can take. */
    struct Division
    {
        const char* name;
        /** Its length in beats (quarter notes). */
        float beats;
    };

    /** The tempo a synced delay follows when the host gives none. */
    static constexpr double defaultBpm = 120.0;

    /** The shortest and longest synced delay: a longer note at a slow tempo
        is held at the longest, as Time is. */
    static constexpr float minSyncedMs = 1.0f;
    static constexpr float maxSyncedMs = 2000.0f;

    /** The length of a note division at a tempo, in milliseconds, before the
        synced delay's limits hold it. */
    static float syncedLengthMs (double bpm, int division) noexcept;

    /** The fourteen note divisions, indexed by the "division" choice. */
    static const std::array<Division, 14>& divisions();

    /** The divisions' names, shared by the parameter and the editor. */
    static const juce::StringArray& divisionNames();

    juce::AudioProcessorValueTreeState apvts;

    /** Smoothed level of the echo signal, 0 to 1, published once per chunk. */
    std::atomic<float> echoLevel { 0.0f };
    /** Delay time in milliseconds used by the last chunk, free or tempo-synced. */
    std::atomic<float> currentDelayMs { 375.0f };
    /** The tempo in BPM that the last chunk had from the host, or 120 when
        the host gave none; 120 before any chunk. Published once per chunk,
        whether the delay is synced or not, and by hostTempoChanged. */
    std::atomic<double> lastBpm { defaultBpm };
    /** Counts the chunks processed (wrapping round): a reader that finds it
        unchanged knows that no chunk ran since it last looked. Published
        once per chunk, after the values above. */
    std::atomic<std::uint32_t> chunkCount { 0 };

private:
    zavrin::BypassFader::Host fadeHost() const;

    /** The tempo the play head gives, or 120 BPM when there is none: audio
        thread, from within a block. */
    double hostBpm() const noexcept;

    /** Renders one chunk in place: called by the bypass fader on the audio
        thread with at most the prepared block size of samples. */
    void process (juce::AudioBuffer<float>& chunk) noexcept;

    zavrin::BypassFader bypassFader;
    kasmo::EchoEngine engine;

    mutable juce::CriticalSection presetNameLock;
    juce::String presetName;

    std::atomic<float>* timeParam = nullptr;
    std::atomic<float>* syncParam = nullptr;
    std::atomic<float>* divisionParam = nullptr;
    std::atomic<float>* feedbackParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* warmthParam = nullptr;
    std::atomic<float>* characterParam = nullptr;
    std::atomic<float>* toneParam = nullptr;
    std::atomic<float>* lowCutParam = nullptr;
    std::atomic<float>* wobbleParam = nullptr;
    std::atomic<float>* pingPongParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* warmDryParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KasmoEchoProcessor)
};
