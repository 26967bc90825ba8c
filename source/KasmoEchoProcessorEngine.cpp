// The echo engine: preparation and the chunk routine that the bypass fader
// calls on the audio thread, with the echo loop at twice the host rate.

#include "KasmoEchoProcessor.h"
#include "SoftLimit.h"

#include <cmath>

namespace
{
    constexpr float delayGlideSeconds = 0.12f;
    constexpr float feedbackRampSeconds = 0.05f;
    constexpr float wobbleRampSeconds = 0.1f;
    constexpr float hostRampSeconds = 0.05f;
    constexpr float glideSeconds = 0.03f;
    constexpr int controlInterval = 32;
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

    /** Moves value one step towards target and stops there. */
    float stepTowards (float value, float target, float step)
    {
        return value < target ? juce::jmin (value + step, target) : juce::jmax (value - step, target);
    }
} // namespace

void KasmoEchoProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto preparedBlock = juce::jmax (1, samplesPerBlock);
    const auto ch = juce::jmax (1, getTotalNumOutputChannels());
    using Oversampling = juce::dsp::Oversampling<float>;

    wetOversampler = std::make_unique<Oversampling> ((size_t) ch, 1, Oversampling::filterHalfBandPolyphaseIIR, true, false);
    dryOversampler = std::make_unique<Oversampling> ((size_t) ch, 1, Oversampling::filterHalfBandFIREquiripple, true, true);
    wetOversampler->initProcessing ((size_t) preparedBlock);
    dryOversampler->initProcessing ((size_t) preparedBlock);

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

    // The echo path's oversampler has a shorter latency than the one reported;
    // the delay length absorbs the difference.
    latencyOffset = 2.0f * (wetOversampler->getLatencyInSamples() - (float) latencySamples);

    if (dryBuffer.getNumChannels() != ch || dryBuffer.getNumSamples() != preparedBlock)
        dryBuffer.setSize (ch, preparedBlock);
    if (wobbleBuffer.getNumSamples() != 2 * preparedBlock)
        wobbleBuffer.setSize (6, 2 * preparedBlock);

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
    {
        toneFilter.setCutoffFrequency (juce::jmin (bbdLimitGlide.current, toneGlide.current));
        toneStep = kasmo::TptFilterStep::of (toneFilter, (double) oversampledRate);
    }

    if (lowCutGlide.step())
    {
        lowCutFilter.setCutoffFrequency (lowCutGlide.current);
        lowCutStep = kasmo::TptFilterStep::of (lowCutFilter, (double) oversampledRate);
    }
}

void KasmoEchoProcessor::updateFilterSteps() noexcept
{
    toneStep = kasmo::TptFilterStep::of (toneFilter, (double) oversampledRate);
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
            const auto x = data[i];
            data[i] = std::isfinite (x) ? juce::jlimit (-inputCeiling, inputCeiling, x) : 0.0f;
        }
    }

    const auto ms = delayTimeMs();
    currentDelayMs.store (ms);
    const auto delayTarget = juce::jmax (minimumDelaySamples, ms * oversampledRate / 1000.0f - latencyOffset);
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

    toneFilter.setCutoffFrequency (juce::jmin (bbdLimitGlide.current, toneGlide.current));
    lowCutFilter.setCutoffFrequency (lowCutGlide.current);
    updateFilterSteps();

    wetCompSmoothed.setTargetValue (kasmo::Warmth::compensationFor (warmth));
    feedbackSmoothed.setTargetValue (feedbackParam->load());
    wobbleSmoothed.setTargetValue (wobbleParam->load());
    mixSmoothed.setTargetValue (mixParam->load());
    outputGainSmoothed.setTargetValue (outputGainFor (outputParam->load()));

    const auto drive = driveParam->load();
    const auto dryActive = driveSmoothed > 0.0f || drive > 0.0f || dryFade > 0.0f;

    // The dry path reads the input before the echo path overwrites it.
    processDryPath (buffer, numCh, n, charIndex, dryActive);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numCh, (size_t) n);
    auto oversampled = wetOversampler->processSamplesUp (block);
    const auto peak = runEchoLoop (oversampled, numCh, delayTarget, charIndex);
    wetOversampler->processSamplesDown (block);

    processOutputStage (buffer, numCh, n, peak);
}

float KasmoEchoProcessor::runEchoLoop (juce::dsp::AudioBlock<float>& oversampled, int numCh, float delayTarget, int charIndex)
{
    // The character and the channel count hold for the whole chunk: each pair
    // gets a loop of its own, with no per-sample choice between them.
    const auto stereo = numCh == 2;
    switch (charIndex)
    {
        case kasmo::Warmth::tube: return stereo ? runEchoLoopFor<kasmo::Warmth::tube, 2> (oversampled, delayTarget)
                                                : runEchoLoopFor<kasmo::Warmth::tube, 1> (oversampled, delayTarget);
        case kasmo::Warmth::tape: return stereo ? runEchoLoopFor<kasmo::Warmth::tape, 2> (oversampled, delayTarget)
                                                : runEchoLoopFor<kasmo::Warmth::tape, 1> (oversampled, delayTarget);
        case kasmo::Warmth::iron: return stereo ? runEchoLoopFor<kasmo::Warmth::iron, 2> (oversampled, delayTarget)
                                                : runEchoLoopFor<kasmo::Warmth::iron, 1> (oversampled, delayTarget);
        default:                  return stereo ? runEchoLoopFor<kasmo::Warmth::bbd, 2> (oversampled, delayTarget)
                                                : runEchoLoopFor<kasmo::Warmth::bbd, 1> (oversampled, delayTarget);
    }
}

template <int character, int numChannels>
float KasmoEchoProcessor::runEchoLoopFor (juce::dsp::AudioBlock<float>& oversampled, float delayTarget)
{
    constexpr auto numCh = numChannels;
    const auto numSamples = (int) oversampled.getNumSamples();
    const auto stereo = getTotalNumOutputChannels() >= 2 && numCh == 2;
    const auto pingPongTarget = pingPongParam->load() > 0.5f && stereo ? 1.0f : 0.0f;
    const auto boostTarget = wobbleBoostFor (characterParam->load());
    const auto wowScale = maxWowSeconds * oversampledRate;
    const auto flutterScale = maxFlutterSeconds * oversampledRate;
    const auto boostStep = bbdWobbleBoostMax * fadeStep;
    const auto step = fadeStep;
    const auto glideCoef = delayCoef;

    float* io[2] = { oversampled.getChannelPointer (0), oversampled.getChannelPointer (numCh > 1 ? 1 : 0) };
    auto peak = 0.0f;

    // Everything the loop changes lives in locals for the chunk and is written
    // back at its end: the stores of samples to memory could otherwise alias
    // members, and the compiler would reload them after every store.
    auto saturators = wetWarmth;
    auto oldSaturators = wetWarmthOld;
    auto fb = feedbackSmoothed;
    auto wobble = wobbleSmoothed;
    auto delay = delaySmoothed;
    auto boost = bbdWobbleBoost;
    auto pingPong = pingPongAmount;
    auto fade = wetFade;
    auto counter = controlCounter;
    auto tone = toneStep;
    auto lowCut = lowCutStep;
    auto tone1 = toneMemory1, tone2 = toneMemory2;
    auto low1 = lowCutMemory1, low2 = lowCutMemory2;
    kasmo::DelayLine::Cursor lines[2] = { delayLines[0].cursor(), delayLines[1].cursor() };

    // The wobble sources do not depend on the signal: their modulation for the
    // whole chunk is worked out first, in passes the compiler can vectorise.
    const float* wow[2] {};
    const float* flutter[2] {};
    for (int ch = 0; ch < numCh; ++ch)
    {
        auto* w = wobbleBuffer.getWritePointer (3 * ch);
        auto* f = wobbleBuffer.getWritePointer (3 * ch + 1);
        wobbleSources[(size_t) ch].render (w, f, wobbleBuffer.getWritePointer (3 * ch + 2), numSamples);
        wow[ch] = w;
        flutter[ch] = f;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (counter++ >= controlInterval - 1)
        {
            counter = 0;
            controlUpdate (saturators, character);
            tone = toneStep;
            lowCut = lowCutStep;
        }

        delay = delayTarget + (delay - delayTarget) * glideCoef;
        const auto feedback = fb.getNextValue();

        if (boost != boostTarget)
            boost = stepTowards (boost, boostTarget, boostStep);

        const auto wob = wobble.getNextValue();
        const auto effective = juce::jmin ((1.0f + boost) * wob, 1.0f);
        const auto wowDepth = effective * effective * wowScale;
        const auto flutterDepth = effective * flutterScale;

        // Every channel reads before any channel writes.
        float x[2] = { io[0][i], io[1][i] };
        float tap[2] = { 0.0f, 0.0f };
        for (int ch = 0; ch < numCh; ++ch)
        {
            const auto offset = wow[ch][i] * wowDepth + flutter[ch][i] * flutterDepth;
            tap[ch] = lines[ch].read (juce::jmax (delay + offset, minimumDelaySamples));
        }

        if (pingPong != pingPongTarget)
            pingPong = stepTowards (pingPong, pingPongTarget, step);

        const auto p = pingPong;
        if (p > 0.0f)
        {
            // Fully on, the left line takes the mono sum and the right line nothing.
            const auto x0 = x[0];
            x[0] = x0 + ((x0 + x[1]) * 0.5f - x0) * p;
            x[1] = x[1] * (1.0f - p);
        }

        for (int ch = 0; ch < numCh; ++ch)
        {
            const auto c = (size_t) ch;
            auto s = tap[ch];
            if (p > 0.0f)
                s = s + (tap[1 - ch] - s) * p;

            s = tone.lowpass (tone1[c], tone2[c], s);
            s = lowCut.highpass (low1[c], low2[c], s);

            const auto v = s * feedback + x[ch];
            auto y = saturators[c].template processAs<character> (v);
            if (fade > 0.0f)
                y = y + (oldSaturators[c].process (v) - y) * fade;

            // Everything written back has passed the limiter: the loop stays
            // bounded even with feedback above unity.
            lines[ch].write (kasmo::softLimit (y));

            io[ch][i] = tap[ch];
            peak = juce::jmax (peak, std::abs (tap[ch]));
        }

        if (fade > 0.0f)
            fade = juce::jmax (0.0f, fade - step);
    }

    wetWarmth = saturators;
    wetWarmthOld = oldSaturators;
    feedbackSmoothed = fb;
    wobbleSmoothed = wobble;
    delaySmoothed = delay;
    bbdWobbleBoost = boost;
    pingPongAmount = pingPong;
    wetFade = fade;
    controlCounter = counter;
    toneMemory1 = tone1;
    toneMemory2 = tone2;
    lowCutMemory1 = low1;
    lowCutMemory2 = low2;
    for (int ch = 0; ch < numCh; ++ch)
        delayLines[(size_t) ch].commit (lines[ch]);
    return peak;
}
