// The echo engine: preparation and the chunk routine that the bypass fader
// calls on the audio thread, with the echo loop at twice the host rate.

#include "KasmoEchoProcessor.h"
#include "SoftLimit.h"
#include "TptCascade.h"
#include "WideVectors.h"
#include "WobblePair.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float delayGlideSeconds = 0.12f;
    constexpr float feedbackRampSeconds = 0.05f;
    constexpr float wobbleRampSeconds = 0.1f;
    constexpr float hostRampSeconds = 0.05f;
    constexpr float glideSeconds = 0.03f;
    constexpr int controlInterval = 32;
    /** Longest stretch of the echo loop: while no glide moves, the control
        updates change nothing and the passes run over several intervals. */
    constexpr int maxStretch = 2 * controlInterval;
    constexpr float characterFadeSeconds = 0.02f;
    constexpr float filterResonance = 0.6f;
    constexpr float bbdToneLimitHz = 6000.0f;
    constexpr float openToneLimitHz = 40000.0f;
    constexpr float bbdWobbleBoostMax = 0.25f;
    constexpr float toneSnapHz = 0.5f;
    constexpr float warmthSnap = 0.0001f;
    constexpr float maxWowSeconds = 0.0035f;
    constexpr float maxFlutterSeconds = 0.00012f;
    constexpr float minimumDelaySamples = 2.0f;
    constexpr double defaultBpm = 120.0;
    constexpr float minSyncedMs = 1.0f;
    constexpr float maxSyncedMs = 2000.0f;
    constexpr float inputCeiling = 1000.0f;
    constexpr double minSampleRate = 8000.0;
    constexpr double maxSampleRate = 768000.0;
    constexpr double fallbackSampleRate = 48000.0;
    constexpr int maxPreparedBlock = 65536;
    /** The loop's filters keep their cut-offs below this fraction of the
        oversampled rate: at half of it the filters' pre-warping diverges, and
        beyond it turns negative. Only host rates below about 20 kHz ever
        reach the limit (the tone's 18 kHz at 16 kHz, for instance). */
    constexpr float maxCutoffRatio = 0.45f;

    constexpr juce::int64 wobbleSeeds[2] = { 1234, 1311 };
    constexpr float wowStartPhases[2] = { 0.0f, 1.3f };
    constexpr float flutterStartPhases[2] = { 0.0f, 2.21f };

    /** Note lengths in beats (quarter notes), indexed by the "division" choice. */
    constexpr float divisionBeats[14] = { 0.125f, 1.0f / 6.0f, 0.25f, 0.375f, 1.0f / 3.0f, 0.5f, 0.75f,
                                          2.0f / 3.0f, 1.0f, 1.5f, 4.0f / 3.0f, 2.0f, 3.0f, 4.0f };

    float outputGainFor (float dB)
    {
        return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
    }

    int characterIndex (float value)
    {
        return juce::jlimit (0, 3, (int) value);
    }

    bool isBbd (float character)
    {
        return (int) character >= kasmo::Warmth::bbd;
    }

    float toneLimitFor (float character)
    {
        return isBbd (character) ? bbdToneLimitHz : openToneLimitHz;
    }

    float wobbleBoostFor (float character)
    {
        return isBbd (character) ? bbdWobbleBoostMax : 0.0f;
    }

    /** The taps of a run of samples, both lines side by side (lanes 0 and 1)
        and two samples at a time, as many samples ahead of the cursors as
        they are into the run; with oneLine, line a alone four samples at a
        time, with silence in the idle lane. Returns peak raised to the taps'
        magnitudes. */
    KASMO_INLINE kasmo::Lanes readTaps (const kasmo::DelayLine::Cursor& a, const kasmo::DelayLine::Cursor& b, const kasmo::Lanes* readDelays,
                                        kasmo::Lanes* taps, int count, bool oneLine, kasmo::Lanes peak) noexcept
    {
        using kasmo::Lanes;
        namespace lanes = kasmo::lanes;
        int k = 0;

        if (oneLine)
        {
            for (; k + 3 < count; k += 4)
            {
                const auto delays = lanes::lowerHalves (lanes::interleaveLow (readDelays[k], readDelays[k + 1]),
                                                        lanes::interleaveLow (readDelays[k + 2], readDelays[k + 3]));
                const auto four = kasmo::DelayLine::readFour (a, k, delays);
                taps[k] = Lanes { four[0] };
                taps[k + 1] = Lanes { four[1] };
                taps[k + 2] = Lanes { four[2] };
                taps[k + 3] = Lanes { four[3] };
                peak = lanes::max (peak, lanes::abs (four));
            }

            for (; k < count; ++k)
            {
                taps[k] = Lanes { kasmo::DelayLine::readPair (a, b, k, readDelays[k])[0] };
                peak = lanes::max (peak, lanes::abs (taps[k]));
            }

            return peak;
        }

        for (; k + 1 < count; k += 2)
        {
            const auto both = kasmo::DelayLine::readPairTwice (a, b, k, readDelays[k], readDelays[k + 1]);
            taps[k] = both;
            taps[k + 1] = lanes::upperHalf (both);
            peak = lanes::max (peak, lanes::abs (both));
        }

        if (k < count)
        {
            taps[k] = kasmo::DelayLine::readPair (a, b, k, readDelays[k]);
            peak = lanes::max (peak, lanes::abs (lanes::lowerHalves (taps[k], Lanes {})));
        }

        return peak;
    }

    /** Moves value one step towards target and stops there. */
    float stepTowards (float value, float target, float step)
    {
        return value < target ? juce::jmin (value + step, target) : juce::jmax (value - step, target);
    }
} // namespace

void KasmoEchoProcessor::prepareToPlay (double hostSampleRate, int samplesPerBlock)
{
    // The host's numbers are taken within the ranges the engine is built for:
    // a rate that is not a number counts as 48 kHz, others are held between
    // 8 and 768 kHz (below that the saturators' filters would turn unstable);
    // a block longer than the largest prepared one is split into chunks.
    const auto sampleRate = std::isfinite (hostSampleRate) ? juce::jlimit (minSampleRate, maxSampleRate, hostSampleRate) : fallbackSampleRate;
    const auto preparedBlock = juce::jlimit (1, maxPreparedBlock, samplesPerBlock);
    const auto ch = juce::jmax (1, getTotalNumOutputChannels());

    // The framework's maximum-quality 2x designs: a polyphase IIR for the
    // echo path, a linear-phase FIR (an integer latency) for Dry Drive.
    wetOversampler = std::make_unique<kasmo::HalfBandIir>();
    dryOversampler = std::make_unique<kasmo::HalfBandFir>();
    wetOversampler->prepare (ch, preparedBlock);
    dryOversampler->prepare (ch, preparedBlock);

    latencySamples = (int) std::lround (dryOversampler->getLatencyInSamples());

    // The plain dry ring holds a chunk plus the latency, with a slot to spare.
    auto ringSize = 1;
    while (ringSize <= latencySamples + preparedBlock + 1)
        ringSize <<= 1;
    for (auto& ring : dryDelayRing)
        ring.assign ((size_t) ringSize, 0.0f);
    dryRingMask = ringSize - 1;
    dryRingWrite = 0;

    setLatencySamples (latencySamples);
    bypassFader.prepare (sampleRate, preparedBlock, latencySamples);

    const auto fs = (float) sampleRate;
    oversampledRate = 2.0f * fs;
    const auto fs2 = oversampledRate;

    // The echo path's oversampler has a shorter latency than the one reported.
    // The input makes up the whole samples of the difference once, through a
    // small ring on its way into the loop; the delay length absorbs only the
    // fraction, so that every trip round the loop lasts the set time.
    latencyOffset = 2.0f * (wetOversampler->getLatencyInSamples() - (float) latencySamples);
    loopInputDelay = juce::jmax (0, (int) std::floor (-latencyOffset));
    loopInputRing.assign ((size_t) juce::nextPowerOfTwo (loopInputDelay + 1), kasmo::Lanes {});
    loopInputMask = (int) loopInputRing.size() - 1;
    loopInputWrite = 0;

    if (dryBuffer.getNumChannels() != ch || dryBuffer.getNumSamples() != preparedBlock)
        dryBuffer.setSize (ch, preparedBlock);
    idleLane.assign ((size_t) (2 * preparedBlock), 0.0f);
    wideLoops = kasmo::WideVectors::available();

    for (size_t c = 0; c < 2; ++c)
    {
        delayLines[c].prepare (fs2);
        wetWarmth[c].prepare (fs2);
        dryWarmth[c].prepare (fs2);
        wobbleSources[c].prepare (fs2, wobbleSeeds[c], wowStartPhases[c], flutterStartPhases[c]);
    }

    const juce::dsp::ProcessSpec filterSetup { (double) fs2, (juce::uint32) (2 * preparedBlock), 2 };
    toneFilter.prepare (filterSetup);
    lowCutFilter.prepare (filterSetup);
    toneFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    lowCutFilter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    toneFilter.setResonance (filterResonance);
    lowCutFilter.setResonance (filterResonance);
    toneMemory1 = toneMemory2 = lowCutMemory1 = lowCutMemory2 = {};

    delayCoef = std::exp (-1.0f / (delayGlideSeconds * fs2));

    feedbackSmoothed.reset (fs2, feedbackRampSeconds);
    wobbleSmoothed.reset (fs2, wobbleRampSeconds);
    mixSmoothed.reset (fs, hostRampSeconds);
    outputGainSmoothed.reset (fs, hostRampSeconds);
    wetCompSmoothed.reset (fs, hostRampSeconds);

    feedbackSmoothed.setCurrentAndTargetValue (feedbackParam->load());
    wobbleSmoothed.setCurrentAndTargetValue (wobbleParam->load());
    mixSmoothed.setCurrentAndTargetValue (mixParam->load());
    outputGainSmoothed.setCurrentAndTargetValue (outputGainFor (outputParam->load()));
    wetCompSmoothed.setCurrentAndTargetValue (kasmo::Warmth::compensationFor (warmthParam->load()));

    const auto glideCoef = 1.0f - std::exp (-(float) controlInterval / (glideSeconds * fs2));
    for (auto* glide : { &warmthGlide, &toneGlide, &lowCutGlide, &bbdLimitGlide })
    {
        glide->coefficient = glideCoef;
        glide->snapThreshold = toneSnapHz;
    }
    warmthGlide.snapThreshold = warmthSnap;

    const auto character = characterParam->load();
    warmthGlide.jumpTo (warmthParam->load());
    toneGlide.jumpTo (toneParam->load());
    lowCutGlide.jumpTo (lowCutParam->load());
    bbdLimitGlide.jumpTo (toneLimitFor (character));
    controlCounter = 0;

    driveSmoothed = driveParam->load();

    currentCharacter = characterIndex (character);
    wetWarmthOld = wetWarmth;
    dryWarmthOld = dryWarmth;
    wetFade = 0.0f;
    dryFade = 0.0f;
    fadeStep = 1.0f / (characterFadeSeconds * fs2);

    bbdWobbleBoost = wobbleBoostFor (character);
    pingPongAmount = pingPongParam->load() > 0.5f && getTotalNumOutputChannels() >= 2 ? 1.0f : 0.0f;

    driveCoef = glideCoef;

    echoLevelState = 0.0f;
    snapDelay = true;
}

float KasmoEchoProcessor::echoesStillToCome() const
{
    if (wetOversampler == nullptr)
        return 0.0f;

    // A read reaches back the glided delay, or the one it glides to, plus the
    // deepest wobble and the interpolation's neighbours; anything older in
    // the rings is never heard again.
    constexpr auto deepestWobbleSeconds = (maxWowSeconds + maxFlutterSeconds) * (1.0f + bbdWobbleBoostMax);
    constexpr auto interpolationSamples = 4.0f;
    const auto target = currentDelayMs.load() * oversampledRate / 1000.0f;
    const auto reach = juce::jmax (delaySmoothed, target) + deepestWobbleSeconds * oversampledRate + interpolationSamples;
    const auto samples = (int) std::ceil (juce::jmin (reach, (float) delayLines[0].getSize()));

    auto held = 0.0f;
    for (const auto& line : delayLines)
        held = juce::jmax (held, line.peakOfLast (samples));

    // At the level the mix, the warmth's compensation and the output gain
    // would give it, whichever of the ramps' ends is louder.
    constexpr auto quarterTurn = juce::MathConstants<float>::halfPi;
    const auto louder = [] (const auto& ramp) { return juce::jmax (ramp.getCurrentValue(), ramp.getTargetValue()); };
    return held * louder (wetCompSmoothed) * std::sin (louder (mixSmoothed) * quarterTurn) * louder (outputGainSmoothed);
}

float KasmoEchoProcessor::delayTimeMs() const
{
    if (syncParam->load() <= 0.5f)
        return timeParam->load();

    auto bpm = defaultBpm;
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto hostBpm = position->getBpm())
                if (std::isfinite (*hostBpm) && *hostBpm > 0.0)
                    bpm = *hostBpm;

    const auto k = juce::jlimit (0, 13, (int) divisionParam->load());
    const auto ms = (float) (60000.0 / bpm) * divisionBeats[k];
    return juce::jlimit (minSyncedMs, maxSyncedMs, ms);
}

void KasmoEchoProcessor::startCharacterFade()
{
    // The old saturators fade out with their old character while the new ones
    // start from silence.
    wetWarmthOld = wetWarmth;
    for (auto& w : wetWarmth)
        w.clearState();
    wetFade = 1.0f;

    if (driveSmoothed > 0.0f)
    {
        dryWarmthOld = dryWarmth;
        for (auto& w : dryWarmth)
            w.clearState();
        dryFade = 1.0f;
    }
}

void KasmoEchoProcessor::controlUpdate (std::array<kasmo::Warmth, 2>& saturators, int charIndex)
{
    if (warmthGlide.step())
        for (auto& w : saturators)
            w.configure (warmthGlide.current, charIndex);

    const auto toneMoved = toneGlide.step();
    const auto limitMoved = bbdLimitGlide.step();
    if (toneMoved || limitMoved)
        setToneCutoff();

    if (lowCutGlide.step())
        setLowCutCutoff();
}

void KasmoEchoProcessor::setToneCutoff() noexcept
{
    toneFilter.setCutoffFrequency (juce::jmin (bbdLimitGlide.current, toneGlide.current, maxCutoffRatio * oversampledRate));
    toneStep = kasmo::TptFilterStep::of (toneFilter, (double) oversampledRate);
}

void KasmoEchoProcessor::setLowCutCutoff() noexcept
{
    lowCutFilter.setCutoffFrequency (juce::jmin (lowCutGlide.current, maxCutoffRatio * oversampledRate));
    lowCutStep = kasmo::TptFilterStep::of (lowCutFilter, (double) oversampledRate);
}

void KasmoEchoProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto totalOut = getTotalNumOutputChannels();

    // Not prepared yet (hosts do not do this): leave the buffer as it is.
    if (wetOversampler == nullptr || n > dryBuffer.getNumSamples())
        return;

    // A mono input on a stereo output becomes dual mono.
    if (getTotalNumInputChannels() == 1 && totalOut == 2 && n >= 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    const auto numCh = juce::jmin (totalOut, 2, buffer.getNumChannels());
    if (n == 0 || numCh <= 0)
        return;

    // A non-finite input sample is taken as silence, and absurdly loud ones
    // are held at +60 dBFS: either would otherwise overflow the oversamplers'
    // filters or the loop's saturators and stay in their state for good.
    for (int ch = 0; ch < numCh; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            // Written as a comparison (false for infinities and NaN) rather
            // than std::isfinite, so that the compiler can vectorise it.
            const auto x = data[i];
            const auto held = x < -inputCeiling ? -inputCeiling : (x > inputCeiling ? inputCeiling : x);
            data[i] = std::abs (x) <= std::numeric_limits<float>::max() ? held : 0.0f;
        }
    }

    const auto ms = delayTimeMs();
    currentDelayMs.store (ms);
    const auto delayTarget = juce::jmax (minimumDelaySamples, ms * oversampledRate / 1000.0f - (latencyOffset + (float) loopInputDelay));
    if (snapDelay)
    {
        delaySmoothed = delayTarget;
        snapDelay = false;
    }

    const auto character = characterParam->load();
    const auto charIndex = characterIndex (character);
    if (charIndex != currentCharacter)
        startCharacterFade();
    currentCharacter = charIndex;

    const auto warmth = warmthParam->load();
    warmthGlide.target = warmth;
    toneGlide.target = toneParam->load();
    lowCutGlide.target = lowCutParam->load();
    bbdLimitGlide.target = toneLimitFor (character);

    for (auto& w : wetWarmth)
        w.configure (warmthGlide.current, charIndex);

    setToneCutoff();
    setLowCutCutoff();

    wetCompSmoothed.setTargetValue (kasmo::Warmth::compensationFor (warmth));
    feedbackSmoothed.setTargetValue (feedbackParam->load());
    wobbleSmoothed.setTargetValue (wobbleParam->load());
    mixSmoothed.setTargetValue (mixParam->load());
    outputGainSmoothed.setTargetValue (outputGainFor (outputParam->load()));

    const auto drive = driveParam->load();
    const auto dryActive = driveSmoothed > 0.0f || drive > 0.0f || dryFade > 0.0f;

    // The dry path reads the input before the echo path overwrites it.
    processDryPath (buffer, numCh, n, charIndex, drive, dryActive);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numCh, (size_t) n);
    auto oversampled = wetOversampler->processSamplesUp (block);
    const auto peak = runEchoLoop (oversampled, numCh, delayTarget, charIndex);
    wetOversampler->processSamplesDown (block);

    processOutputStage (buffer, numCh, n, peak);
}

template <bool wide, std::size_t... index>
constexpr std::array<KasmoEchoProcessor::EchoLoop, sizeof... (index)> KasmoEchoProcessor::echoLoops (std::index_sequence<index...>)
{
    if constexpr (wide)
        return { &KasmoEchoProcessor::runEchoLoopWide<(int) index>... };
    else
        return { &KasmoEchoProcessor::runEchoLoopBaseline<(int) index>... };
}

float KasmoEchoProcessor::runEchoLoop (juce::dsp::AudioBlock<float>& oversampled, int numCh, float delayTarget, int charIndex)
{
    // The character, the ping-pong state and a running cross-fade are chosen
    // once per chunk: each combination gets a loop of its own, with no
    // per-sample choice between them.
    const auto pingPongOn = pingPongAmount > 0.0f || pingPongTargetFor (numCh) > 0.0f;
    const auto fading = wetFade > 0.0f;
    const auto index = charIndex * 4 + (pingPongOn ? 2 : 0) + (fading ? 1 : 0);

    static constexpr auto baseline = echoLoops<false> (std::make_index_sequence<16>());
    static constexpr auto wide = echoLoops<true> (std::make_index_sequence<16>());
    const auto loop = (wideLoops ? wide : baseline)[(size_t) index];
    return (this->*loop) (oversampled, numCh, delayTarget);
}

template <int index>
float KasmoEchoProcessor::runEchoLoopBaseline (juce::dsp::AudioBlock<float>& oversampled, int numCh, float delayTarget)
{
    return runEchoLoopFor<index / 4, (index & 2) != 0, (index & 1) != 0> (oversampled, numCh, delayTarget);
}

template <int index>
KASMO_WIDE float KasmoEchoProcessor::runEchoLoopWide (juce::dsp::AudioBlock<float>& oversampled, int numCh, float delayTarget)
{
    const auto peak = runEchoLoopFor<index / 4, (index & 2) != 0, (index & 1) != 0> (oversampled, numCh, delayTarget);
    KASMO_LEAVE_WIDE();
    return peak;
}

float KasmoEchoProcessor::pingPongTargetFor (int numCh) const
{
    return pingPongParam->load() > 0.5f && getTotalNumOutputChannels() >= 2 && numCh == 2 ? 1.0f : 0.0f;
}

template <int character, bool pingPongOn, bool fading>
float KasmoEchoProcessor::runEchoLoopFor (juce::dsp::AudioBlock<float>& oversampled, int numCh, float delayTarget)
{
    using kasmo::Lanes;
    const auto numSamples = (int) oversampled.getNumSamples();
    const auto pingPongTarget = pingPongTargetFor (numCh);
    const auto boostTarget = wobbleBoostFor (characterParam->load());
    const auto wowScale = maxWowSeconds * oversampledRate;
    const auto flutterScale = maxFlutterSeconds * oversampledRate;
    const auto boostStep = bbdWobbleBoostMax * fadeStep;
    const auto step = fadeStep;
    const auto glideCoef = delayCoef;
    const auto stereo = numCh == 2;

    // Both channels run side by side in lanes 0 and 1. With one channel the
    // second lane runs on silence, and none of its state is kept; the reads
    // then use all four lanes for four samples of the one line (unless
    // ping-pong, which crosses the lanes, runs: never on one channel, but
    // should it, both lines are read as for two).
    float* left = oversampled.getChannelPointer (0);
    float* right = idleLane.data();
    if (stereo)
        right = oversampled.getChannelPointer (1);
    else
        std::fill (right, right + numSamples, 0.0f);
    const auto readsFour = ! stereo && ! pingPongOn;

    // Everything the loop changes lives in locals for the chunk and is written
    // back at its end: the stores of samples to memory could otherwise alias
    // members, and the compiler would reload them after every store.
    auto coefficients = wetWarmth[0];
    const auto oldCoefficients = wetWarmthOld[0];
    auto memories = kasmo::Warmth::Memories<Lanes>::of (wetWarmth[0], wetWarmth[1]);
    auto oldMemories = kasmo::Warmth::Memories<Lanes>::of (wetWarmthOld[0], wetWarmthOld[1]);
    auto fb = feedbackSmoothed;
    auto wobble = wobbleSmoothed;
    auto delay = delaySmoothed;
    auto boost = bbdWobbleBoost;
    auto pingPong = pingPongAmount;
    auto fade = wetFade;
    auto counter = controlCounter;
    auto filters = kasmo::TptCascade::of (toneStep, lowCutStep);
    kasmo::TptCascade::Memories filterMemories {
        Lanes { toneMemory1[0], toneMemory1[1], lowCutMemory1[0], lowCutMemory1[1] },
        Lanes { toneMemory2[0], toneMemory2[1], lowCutMemory2[0], lowCutMemory2[1] },
        Lanes {}
    };
    kasmo::DelayLine::Cursor lineA = delayLines[0].cursor(), lineB = delayLines[1].cursor();
    kasmo::WobblePair wobbleSource (wobbleSources[0], wobbleSources[1]);
    Lanes* const inputRing = loopInputRing.data();
    const auto inputMask = loopInputMask;
    const auto inputDelay = loopInputDelay;
    auto inputWrite = loopInputWrite;
    Lanes peak {};

    // Per stretch between two control updates, the values that do not depend
    // on the signal are worked out first; the feedback path then runs in
    // passes (reads, filters, saturators, limiter, writes), each a short loop
    // whose samples the processor can overlap.
    Lanes readDelays[maxStretch], taps[maxStretch], saturatorInputs[maxStretch], saturated[maxStretch];
    constexpr auto splitsInFilterPass = character == kasmo::Warmth::tube && ! fading;
    Lanes tubeArguments[splitsInFilterPass ? maxStretch : 1];
    Lanes fadingOut[fading ? maxStretch : 1];
    float feedbacks[maxStretch];
    float pingPongs[maxStretch], fades[maxStretch];
    kasmo::WobblePair::Step wobbleSteps[maxStretch];

    for (int i = 0; i < numSamples;)
    {
        // The counter's step for sample i, with the control update when due;
        // the samples up to the next update (or, while no glide moves and the
        // updates would change nothing, a longer stretch) then run without a
        // check, the counter keeping count.
        if (counter >= controlInterval - 1)
        {
            counter = 0;
            controlUpdate (wetWarmth, character);
            coefficients = wetWarmth[0];
            filters = kasmo::TptCascade::of (toneStep, lowCutStep);
        }
        else
        {
            ++counter;
        }

        const auto settled = ! (warmthGlide.isMoving() || toneGlide.isMoving() || lowCutGlide.isMoving() || bbdLimitGlide.isMoving());
        const auto length = settled ? juce::jmin (maxStretch, numSamples - i)
                                    : 1 + juce::jmin (controlInterval - 1 - counter, numSamples - i - 1);
        counter = (counter + length - 1) % controlInterval;
        float* const leftRun = left + i;
        float* const rightRun = right + i;

        // The read delays. Settled ramps (the usual case) give constant depths
        // and a constant delay; moving ones are stepped sample by sample. The
        // wobble sources are stepped a few samples ahead of the delays that
        // use them, so that their own chains of arithmetic overlap.
        constexpr int wobbleLead = 8;
        for (int k = 0; k < juce::jmin (wobbleLead, length); ++k)
            wobbleSteps[k] = wobbleSource.advance();

        const auto readDelayAt = [&] (int k, float glided, float wowDepth, float flutterDepth)
        {
            if (k + wobbleLead < length)
                wobbleSteps[k + wobbleLead] = wobbleSource.advance();

            const auto offset = kasmo::WobblePair::offsetAt (wobbleSteps[k], wowDepth, flutterDepth);
            return kasmo::lanes::max (glided + offset, kasmo::lanes::splat (minimumDelaySamples));
        };

        if (! fb.isSmoothing() && ! wobble.isSmoothing() && boost == boostTarget && delay == delayTarget)
        {
            const auto effective = juce::jmin ((1.0f + boost) * wobble.getTargetValue(), 1.0f);
            const auto wowDepth = effective * effective * wowScale;
            const auto flutterDepth = effective * flutterScale;
            const auto feedback = fb.getTargetValue();

            // Two samples at a time: their sines go through one evaluation.
            int k = 0;
            for (; k + 1 < length; k += 2)
            {
                for (int next = k + wobbleLead; next < juce::jmin (k + wobbleLead + 2, length); ++next)
                    wobbleSteps[next] = wobbleSource.advance();

                const auto offsets = kasmo::WobblePair::offsetsAt (wobbleSteps[k], wobbleSteps[k + 1], wowDepth, flutterDepth);
                const auto both = kasmo::lanes::max (delay + offsets, kasmo::lanes::constant<kasmo::LanePair> (minimumDelaySamples));
                readDelays[k] = kasmo::lanes::firstOf (both);
                readDelays[k + 1] = kasmo::lanes::secondOf (both);
            }

            if (k < length)
                readDelays[k] = readDelayAt (k, delay, wowDepth, flutterDepth);

            for (k = 0; k < length; ++k)
                feedbacks[k] = feedback;
        }
        else
        {
            for (int k = 0; k < length; ++k)
            {
                delay = delayTarget + (delay - delayTarget) * glideCoef;
                feedbacks[k] = fb.getNextValue();

                if (boost != boostTarget)
                    boost = stepTowards (boost, boostTarget, boostStep);

                const auto wob = wobble.getNextValue();
                const auto effective = juce::jmin ((1.0f + boost) * wob, 1.0f);
                readDelays[k] = readDelayAt (k, delay, effective * effective * wowScale, effective * flutterScale);
            }
        }

        auto shortest = readDelays[0];
        for (int k = 1; k < length; ++k)
            shortest = kasmo::lanes::min (shortest, readDelays[k]);

        for (int k = 0; k < length; ++k)
        {
            if constexpr (pingPongOn)
            {
                if (pingPong != pingPongTarget)
                    pingPong = stepTowards (pingPong, pingPongTarget, step);
                pingPongs[k] = pingPong;
            }

            // The fade counts down past zero and is held at zero where it
            // is used (the same values as a count held on every step).
            if constexpr (fading)
            {
                fades[k] = juce::jmax (0.0f, fade);
                fade -= step;
            }
        }

        // A read reaches back at least two samples, so reads and writes can
        // run in separate passes over as many samples as the shortest read
        // delay leaves untouched: the whole stretch for most settings, shorter
        // parts for the shortest synced times at low rates or a deep dip of
        // the wow, which keep the passes right for any read delay of at least
        // two samples.
        const auto stretch = juce::jlimit (1, length, (int) juce::jmin (shortest[0], shortest[1]) - 1);

        for (int start = 0; start < length; start += stretch)
        {
            const auto end = juce::jmin (start + stretch, length);

            // Both channels read before either writes.
            peak = readTaps (lineA, lineB, readDelays + start, taps + start, end - start, readsFour, peak);

            // A sample's tap and input into the loop, as the filters and the
            // saturator take them; also hands the tap out.
            const auto tapAndInput = [&] (int k, Lanes& x)
            {
                const auto tap = taps[k];
                x = Lanes { leftRun[k], rightRun[k] };
                auto s = tap;

                if constexpr (pingPongOn)
                {
                    // Fully on, the left line takes the mono sum and the right
                    // line nothing, and each line is fed by the other's tap.
                    const auto p = pingPongs[k];
                    const auto toLeft = x + ((x + kasmo::lanes::swapPairs (x)) * 0.5f - x) * p;
                    const auto toRight = x * (1.0f - p);
                    x = kasmo::lanes::firstOfSecondOf (toLeft, toRight);
                    s = s + (kasmo::lanes::swapPairs (tap) - s) * p;
                }

                // The input joins the loop late by the whole samples of the
                // latency difference; written before it is read, so a delay of
                // 0 passes it straight through.
                inputRing[inputWrite] = x;
                x = inputRing[(inputWrite - inputDelay) & inputMask];
                inputWrite = (inputWrite + 1) & inputMask;

                leftRun[k] = tap[0];
                rightRun[k] = tap[1];
                return s;
            };

            const auto saturatorInputAt = [&] (int k, Lanes filtered, Lanes x)
            {
                const auto saturatorInput = filtered * feedbacks[k] + x;
                saturatorInputs[k] = saturatorInput;

                // "Tube" splits its bands in this pass, beside the filters
                // (during a cross-fade, beside the old saturator instead).
                if constexpr (splitsInFilterPass)
                    tubeArguments[k] = coefficients.tubeArguments (memories, saturatorInput);
            };

            // The tone filter takes sample k while the low cut takes sample
            // k - 1, whose saturator input follows.
            Lanes previousInput;
            filters.start (filterMemories, tapAndInput (start, previousInput));
            for (int k = start + 1; k < end; ++k)
            {
                Lanes x;
                const auto s = tapAndInput (k, x);
                saturatorInputAt (k - 1, filters.next (filterMemories, s), previousInput);
                previousInput = x;
            }
            saturatorInputAt (end - 1, filters.finish (filterMemories), previousInput);

            if constexpr (fading)
            {
                coefficients.template processRunBeside<character> (oldCoefficients, memories, oldMemories, saturatorInputs + start,
                                                                   saturated + start, fadingOut + start, end - start);
                for (int k = start; k < end; ++k)
                    saturated[k] = saturated[k] + (fadingOut[k] - saturated[k]) * fades[k];
            }
            else if constexpr (splitsInFilterPass)
            {
                coefficients.tubeFinishRun (memories, saturatorInputs + start, tubeArguments + start, saturated + start, end - start);
            }
            else
            {
                coefficients.template processRun<character> (memories, saturatorInputs + start, saturated + start, end - start);
            }

            // Everything written back has passed the limiter, so the loop stays
            // bounded even with feedback above unity.
            kasmo::softLimitRun (saturated + start, end - start);

            for (int k = start; k < end; ++k)
            {
                lineA.writeInRun (saturated[k][0]);
                lineB.writeInRun (saturated[k][1]);
            }
            lineA.updateGuard();
            lineB.updateGuard();
        }

        i += length;
    }

    memories.storeTo (wetWarmth[0], stereo ? &wetWarmth[1] : nullptr);
    if constexpr (fading)
        oldMemories.storeTo (wetWarmthOld[0], stereo ? &wetWarmthOld[1] : nullptr);
    wobbleSource.storeTo (wobbleSources[0], stereo ? &wobbleSources[1] : nullptr);
    delayLines[0].commit (lineA);
    if (stereo)
        delayLines[1].commit (lineB);

    feedbackSmoothed = fb;
    wobbleSmoothed = wobble;
    delaySmoothed = delay;
    bbdWobbleBoost = boost;
    if constexpr (pingPongOn)
        pingPongAmount = pingPong;
    wetFade = juce::jmax (0.0f, fade);
    controlCounter = counter;
    loopInputWrite = inputWrite;
    toneMemory1[0] = filterMemories.s1[0];
    toneMemory2[0] = filterMemories.s2[0];
    lowCutMemory1[0] = filterMemories.s1[2];
    lowCutMemory2[0] = filterMemories.s2[2];
    if (stereo)
    {
        toneMemory1[1] = filterMemories.s1[1];
        toneMemory2[1] = filterMemories.s2[1];
        lowCutMemory1[1] = filterMemories.s1[3];
        lowCutMemory2[1] = filterMemories.s2[3];
    }

    // The reads of two samples at a time leave the second sample's peak in
    // lanes 2 and 3; those of four, a single channel's peak in every lane.
    peak = kasmo::lanes::max (peak, kasmo::lanes::upperHalf (peak));
    return stereo || readsFour ? juce::jmax (peak[0], peak[1]) : peak[0];
}
