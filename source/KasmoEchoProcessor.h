#pragma once

#include "DelayLine.h"
#include "HalfBandFir.h"
#include "HalfBandIir.h"
#include "Lanes.h"
#include "OnePoleSmoother.h"
#include "TptFilterStep.h"
#include "Warmth.h"
#include "WobbleSource.h"
#include "zavrin/BypassFader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

/**
    The audio processor of Kasmo Echo: one per plug-in instance.

    The host drives it through processBlock and processBlockBypassed on its
    audio thread; both go through the bypass fader, which hands chunks of at
    most the prepared block size to process(). Parameters are read through the
    raw value pointers of apvts, never by searching the tree on the audio thread.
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

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** Renders one chunk in place: the echo engine. Called by the bypass fader
        on the audio thread with at most the prepared block size of samples. */
    void process (juce::AudioBuffer<float>& buffer);

    /** The loudest echo still on its way round the loop, at the level it
        would reach the output: what an offline render waits for before it
        ends a tail. Scans the delay lines, so call it between blocks, on the
        thread that processes them, never from within one. */
    float echoesStillToCome() const;

    /** The fourteen parameters, in the order the host sees them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** The fourteen note-division labels, shared by the parameter and the editor. */
    static const juce::StringArray& divisionNames();

    juce::AudioProcessorValueTreeState apvts;

    /** Smoothed level of the echo signal, 0 to 1, published once per chunk. */
    std::atomic<float> echoLevel { 0.0f };
    /** Delay time in milliseconds used by the last chunk, free or tempo-synced. */
    std::atomic<float> currentDelayMs { 375.0f };

private:
    zavrin::BypassFader::Host fadeHost() const;

    float delayTimeMs() const;
    void startCharacterFade();
    void controlUpdate (std::array<kasmo::Warmth, 2>& saturators, int charIndex);
    float runEchoLoop (juce::dsp::AudioBlock<float>& oversampled, int numCh, float delayTarget, int charIndex);
    template <int character, bool pingPongOn, bool fading>
    KASMO_INLINE float runEchoLoopFor (juce::dsp::AudioBlock<float>& oversampled, int numCh, float delayTarget);
    /** The loop for one combination of character (index / 4), ping-pong
        (index & 2) and cross-fade (index & 1), compiled for the baseline
        instruction set or for AVX. */
    template <int index>
    float runEchoLoopBaseline (juce::dsp::AudioBlock<float>& oversampled, int numCh, float delayTarget);
    template <int index>
    KASMO_WIDE float runEchoLoopWide (juce::dsp::AudioBlock<float>& oversampled, int numCh, float delayTarget);
    using EchoLoop = float (KasmoEchoProcessor::*) (juce::dsp::AudioBlock<float>&, int, float);
    template <bool wide, std::size_t... index>
    static constexpr std::array<EchoLoop, sizeof... (index)> echoLoops (std::index_sequence<index...>);
    float pingPongTargetFor (int numCh) const;
    void setToneCutoff() noexcept;
    void setLowCutCutoff() noexcept;
    void processDryPath (const juce::AudioBuffer<float>& input, int numCh, int n, int charIndex, float drive, bool dryActive);
    /** Dry Drive over the oversampled dry signal (right is null for one
        channel), compiled for the baseline instruction set or for AVX. */
    KASMO_INLINE void driveOversampled (float* left, float* right, int numSamples, int charIndex, float drive);
    void driveOversampledBaseline (float* left, float* right, int numSamples, int charIndex, float drive);
    KASMO_WIDE void driveOversampledWide (float* left, float* right, int numSamples, int charIndex, float drive);
    void processOutputStage (juce::AudioBuffer<float>& buffer, int numCh, int n, float peak);

    // Audio state: sized by prepareToPlay, used by process on the audio thread.
    zavrin::BypassFader bypassFader;
    std::unique_ptr<kasmo::HalfBandIir> wetOversampler;
    std::unique_ptr<kasmo::HalfBandFir> dryOversampler;
    std::array<kasmo::Warmth, 2> dryWarmth;
    std::array<kasmo::Warmth, 2> dryWarmthOld;
    float driveSmoothed = 0.0f;
    float driveCoef = 0.01f;
    int latencySamples = 0;
    juce::AudioBuffer<float> dryBuffer;
    std::array<kasmo::DelayLine, 2> delayLines;
    std::array<kasmo::Warmth, 2> wetWarmth;
    std::array<kasmo::Warmth, 2> wetWarmthOld;
    int currentCharacter = 0;
    float wetFade = 0.0f;
    float dryFade = 0.0f;
    float fadeStep = 0.001f;
    float pingPongAmount = 0.0f;
    float bbdWobbleBoost = 0.0f;
    std::array<kasmo::WobbleSource, 2> wobbleSources;
    juce::dsp::StateVariableTPTFilter<float> toneFilter;
    juce::dsp::StateVariableTPTFilter<float> lowCutFilter;
    // The two filters own cutoff and resonance; the echo loop runs their step
    // itself, with these coefficients and per-channel memories.
    kasmo::TptFilterStep toneStep;
    kasmo::TptFilterStep lowCutStep;
    std::array<float, 2> toneMemory1 {}, toneMemory2 {};
    std::array<float, 2> lowCutMemory1 {}, lowCutMemory2 {};
    kasmo::OnePoleSmoother warmthGlide;
    kasmo::OnePoleSmoother toneGlide;
    kasmo::OnePoleSmoother lowCutGlide;
    kasmo::OnePoleSmoother bbdLimitGlide;
    int controlCounter = 0;
    std::vector<float> dryDelayRing[2];
    int dryRingMask = 0;
    int dryRingWrite = 0;
    float delaySmoothed = 0.0f;
    float delayCoef = 0.0f;
    float oversampledRate = 96000.0f;
    float latencyOffset = 0.0f;
    /** The whole oversampled samples of -latencyOffset: the loop's input waits
        this long on its way in, so that the difference is made up once and not
        on every trip round the loop. The delay length keeps the fraction. */
    int loopInputDelay = 0;
    std::vector<kasmo::Lanes> loopInputRing;
    int loopInputMask = 0;
    int loopInputWrite = 0;
    bool snapDelay = true;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wobbleSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetCompSmoothed;
    float echoLevelState = 0.0f;
    /** The silent input of the echo loop's second lane when there is only one
        channel, one chunk of oversampled samples long. */
    std::vector<float> idleLane;
    /** Whether the loops compiled for AVX run (decided when preparing). */
    bool wideLoops = false;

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
