// The echo path at twice the host's rate: the 2x stage, the feedback loop
// and its controls.

#include "EchoLoop.h"

#include "FastMath.h"
#include "SoftLimit.h"
#include "TptCascade.h"
#include "WobblePair.h"
#include "zavrin/StepTowards.h"

#include <algorithm>
#include <cmath>

namespace kasmo
{

namespace
{
constexpr int longestStretch = EchoLoop::longestStretch;
/** The wobble sources are stepped this many samples ahead of the delays
    that use them, so that their own chains of arithmetic overlap. */
constexpr int wobbleLead = 8;

/** The ping-pong and BBD ramps stop on the step that reaches the target. */
float stepTowards (float value, float target, float step) { return zavrin::stepTowards (value, target, step, zavrin::Landing::atTarget); }

/** The taps of a run of samples, both lines side by side (lanes 0 and 1)
    and two samples at a time, as many samples ahead of the cursors as
    they are into the run; with oneLine, line a alone four samples at a
    time, with silence in the idle lane. Returns peak raised to the taps'
    magnitudes. */
KASMO_INLINE Lanes readTaps (const DelayLine::Cursor& a, const DelayLine::Cursor& b, const Lanes* readDelays, Lanes* taps, int count,
                             bool oneLine, Lanes peak) noexcept
{
    int k = 0;

    if (oneLine)
    {
        for (; k + 3 < count; k += 4)
        {
            const auto delays = lanes::lowerHalves (lanes::interleaveLow (readDelays[k], readDelays[k + 1]),
                                                    lanes::interleaveLow (readDelays[k + 2], readDelays[k + 3]));
            const auto four = DelayLine::readFour (a, k, delays);
            taps[k] = Lanes { four[0] };
            taps[k + 1] = Lanes { four[1] };
            taps[k + 2] = Lanes { four[2] };
            taps[k + 3] = Lanes { four[3] };
            peak = lanes::max (peak, lanes::abs (four));
        }

        for (; k < count; ++k)
        {
            taps[k] = Lanes { DelayLine::readPair (a, b, k, readDelays[k])[0] };
            peak = lanes::max (peak, lanes::abs (taps[k]));
        }

        return peak;
    }

    for (; k + 1 < count; k += 2)
    {
        const auto both = DelayLine::readPairTwice (a, b, k, readDelays[k], readDelays[k + 1]);
        taps[k] = both;
        taps[k + 1] = lanes::upperHalf (both);
        peak = lanes::max (peak, lanes::abs (both));
    }

    if (k < count)
    {
        taps[k] = DelayLine::readPair (a, b, k, readDelays[k]);
        peak = lanes::max (peak, lanes::abs (lanes::lowerHalves (taps[k], Lanes {})));
    }

    return peak;
}
} // namespace

void EchoLoop::prepare (float hostSampleRate, int maxBlock, int channels, float dryLatency, float glideCoefficient, float fadeStepToUse,
                        bool wide)
{
    numChannels = channels;
    wideLoops = wide;
    oversampledRate = 2.0f * hostSampleRate;
    const auto fs2 = oversampledRate;

    // The framework's maximum-quality polyphase IIR design.
    stage.prepare (numChannels, maxBlock);

    // This stage has a shorter latency than the dry path's, which the
    // plug-in reports. The input makes up the whole samples of the difference
    // once, through a small ring on its way into the loop; the delay length
    // absorbs only the fraction, so that every trip round the loop lasts the
    // set time.
    latencyOffset = 2.0f * (stage.getLatencyInSamples() - dryLatency);
    loopInputDelay = juce::jmax (0, (int) std::floor (-latencyOffset));
    loopInputRing.assign ((size_t) juce::nextPowerOfTwo (loopInputDelay + 1), Lanes {});
    loopInputMask = (int) loopInputRing.size() - 1;

    idleLane.assign ((size_t) (2 * maxBlock), 0.0f);

    for (size_t c = 0; c < 2; ++c)
    {
        delayLines[c].prepare (fs2);
        wetWarmth[c].prepare (fs2);
    }

    const juce::dsp::ProcessSpec filterSetup { (double) fs2, (juce::uint32) (2 * maxBlock), 2 };
    toneFilter.prepare (filterSetup);
    lowCutFilter.prepare (filterSetup);
    toneFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    lowCutFilter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    toneFilter.setResonance (filterResonance);
    lowCutFilter.setResonance (filterResonance);

    delayCoef = std::exp (-1.0f / (delayGlideSeconds * fs2));
    feedbackSmoothed.reset (fs2, feedbackRampSeconds);
    wobbleSmoothed.reset (fs2, wobbleRampSeconds);

    for (auto* glide : { &warmthGlide, &toneGlide, &lowCutGlide, &bbdLimitGlide })
    {
        glide->coefficient = glideCoefficient;
        glide->snapThreshold = toneSnapHz;
    }
    warmthGlide.snapThreshold = warmthSnap;

    fadeStep = fadeStepToUse;

    // The saturators and the filters were prepared for the rate afresh.
    forgetSetUp();
}

void EchoLoop::reset (const EchoSettings& settings)
{
    stage.reset();
    std::fill (loopInputRing.begin(), loopInputRing.end(), Lanes {});
    loopInputWrite = 0;

    for (size_t c = 0; c < 2; ++c)
    {
        delayLines[c].clear();
        wetWarmth[c].clearState();
        wobbleSources[c].prepare (oversampledRate, wobbleSeeds[c], wowStartPhases[c], flutterStartPhases[c]);
    }

    toneMemory1 = toneMemory2 = lowCutMemory1 = lowCutMemory2 = {};

    feedbackSmoothed.setCurrentAndTargetValue (settings.feedback);
    wobbleSmoothed.setCurrentAndTargetValue (settings.wobble);
    warmthGlide.jumpTo (settings.warmth);
    toneGlide.jumpTo (settings.toneHz);
    lowCutGlide.jumpTo (settings.lowCutHz);
    bbdLimitGlide.jumpTo (traitsOf (settings.character).toneLimitHz);
    controlCounter = 0;

    wetWarmthOld = wetWarmth;
    wetFade = 0.0f;
    bbdWobbleBoost = traitsOf (settings.character).wobbleBoost;
    pingPongAmount = settings.pingPong && numChannels >= 2 ? 1.0f : 0.0f;
    delayMs = settings.delayMs;
    snapDelay = true;
}

void EchoLoop::startCharacterFade() noexcept
{
    wetWarmthOld = wetWarmth;
    for (auto& w : wetWarmth)
        w.clearState();
    wetFade = 1.0f;
}

void EchoLoop::setControls (const EchoSettings& settings, int character) noexcept
{
    delayMs = settings.delayMs;
    delayTarget = juce::jmax (minimumDelaySamples, delayMs * oversampledRate / 1000.0f - (latencyOffset + (float) loopInputDelay));
    if (snapDelay)
    {
        delaySmoothed = delayTarget;
        snapDelay = false;
    }

    warmthGlide.target = settings.warmth;
    toneGlide.target = settings.toneHz;
    lowCutGlide.target = settings.lowCutHz;
    bbdLimitGlide.target = traitsOf (character).toneLimitHz;
    boostTarget = traitsOf (character).wobbleBoost;
    pingPongWanted = settings.pingPong;

    configureSaturators (warmthGlide.current, character);
    setToneCutoff();
    setLowCutCutoff();

    feedbackSmoothed.setTargetValue (settings.feedback);
    wobbleSmoothed.setTargetValue (settings.wobble);
}

float EchoLoop::peakStillToCome() const
{
    // A read reaches back the glided delay, or the one it glides to, plus the
    // deepest wobble and the interpolation's neighbours; anything older in
    // the rings is never heard again.
    constexpr auto deepestWobbleSeconds = (maxWowSeconds + maxFlutterSeconds) * (1.0f + largestWobbleBoost);
    constexpr auto interpolationSamples = 4.0f;
    const auto target = delayMs * oversampledRate / 1000.0f;
    const auto reach = juce::jmax (delaySmoothed, target) + deepestWobbleSeconds * oversampledRate + interpolationSamples;
    const auto samples = (int) std::ceil (juce::jmin (reach, (float) delayLines[0].getSize()));

    auto held = 0.0f;
    for (const auto& line : delayLines)
        held = juce::jmax (held, line.peakOfLast (samples));

    return held;
}

template <bool wide, std::size_t... index>
constexpr std::array<EchoLoop::CompiledLoop, sizeof...(index)> EchoLoop::compiledLoops (std::index_sequence<index...>)
{
    if constexpr (wide)
        return { &EchoLoop::runWide<(int) index>... };
    else
        return { &EchoLoop::runBaseline<(int) index>... };
}

template <int index>
float EchoLoop::runBaseline (float* left, float* right, int numSamples, bool stereo) noexcept
{
    return runFor<index / loopsPerCharacter, (index & 2) != 0, (index & 1) != 0> (left, right, numSamples, stereo);
}

template <int index>
KASMO_WIDE float EchoLoop::runWide (float* left, float* right, int numSamples, bool stereo) noexcept
{
    const auto peak = runFor<index / loopsPerCharacter, (index & 2) != 0, (index & 1) != 0> (left, right, numSamples, stereo);
    KASMO_LEAVE_WIDE();
    return peak;
}

float EchoLoop::process (juce::AudioBuffer<float>& buffer, int numCh, int numSamples, int character) noexcept
{
    return process (buffer, numCh, numSamples, character, nullptr);
}

float EchoLoop::process (juce::AudioBuffer<float>& buffer, int numCh, int numSamples, int character, Runner runner) noexcept
{
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numCh, (size_t) numSamples);
    auto oversampled = stage.processSamplesUp (block);

    // With one channel the second lane runs on silence, and none of its state is kept.
    const auto stereo = numCh == 2;
    const auto n = (int) oversampled.getNumSamples();
    auto* left = oversampled.getChannelPointer (0);
    auto* right = idleLane.data();
    if (stereo)
        right = oversampled.getChannelPointer (1);
    else
        std::fill (right, right + n, 0.0f);

    if (runner != nullptr)
    {
        const auto peak = runner (static_cast<EchoLoopState&> (*this), left, right, n, stereo, character);
        stage.processSamplesDown (block);
        return peak;
    }

    // The character, the ping-pong state and a running cross-fade are chosen
    // once per chunk: each combination gets a loop of its own, with no
    // per-sample choice between them.
    const auto pingPongTarget = pingPongWanted && numChannels >= 2 && stereo ? 1.0f : 0.0f;
    const auto pingPongOn = pingPongAmount > 0.0f || pingPongTarget > 0.0f;
    const auto fading = wetFade > 0.0f;
    const auto index = character * loopsPerCharacter + (pingPongOn ? 2 : 0) + (fading ? 1 : 0);

    static constexpr auto baseline = compiledLoops<false> (std::make_index_sequence<loopCount>());
    static constexpr auto wide = compiledLoops<true> (std::make_index_sequence<loopCount>());
    const auto run = (wideLoops ? wide : baseline)[(size_t) index];
    const auto peak = (this->*run) (left, right, n, stereo);

    stage.processSamplesDown (block);
    return peak;
}

// The loop itself. It keeps these invariants; the capture of the engine's
// output and the sample-by-sample reference in the tests check them:
//  1. Lanes 0 and 1 carry the left and right channel. With one channel,
//     lane 1 runs on silence and none of its state is kept, and the reads
//     fill all four lanes with four samples of the one line.
//  2. A read reaches back at least two samples (minimumDelaySamples).
//  3. A pass never reads a slot another pass of the same part writes: a part
//     is at most as long as the shortest read delay in it, less one sample.
//  4. Samples are written with writeInRun, which leaves the mirror behind the
//     ring stale, until updateGuard() ends the part; nothing reads between.
//  5. The glides step (controlUpdate) every controlInterval samples, at the
//     start of a stretch; while none moves, a stretch spans several intervals.
//  6. The wobble sources step wobbleLead samples ahead of the delays that use
//     them, one step per sample in order, so the random draws come in order.
//  7. The tone filter takes sample k while the low cut takes sample k - 1.
//  8. Tube's band split runs in the filter pass only when no cross-fade runs;
//     during a fade it runs beside the old saturator.
//  9. The input ring is written before it is read, so a delay of 0 passes
//     the input straight through.
// 10. The cross-fade's count runs down past zero and is held at zero where
//     it is used.
// 11. The state lives in locals for the chunk and is handed back at its end.
// 12. The AVX versions clear the upper halves of the registers on the way out.
// 13. No fused multiply-adds: every lane gives the scalar arithmetic exactly.

namespace
{
/** What the passes of one stretch hand on to each other. */
struct Stretch
{
    Lanes readDelays[longestStretch], taps[longestStretch], saturatorInputs[longestStretch], saturated[longestStretch];
    Lanes tubeArguments[longestStretch], fadingOut[longestStretch];
    float feedbacks[longestStretch], pingPongs[longestStretch], fades[longestStretch];
    WobblePair::Step wobbleSteps[longestStretch];
};

/** The glided delay, the feedback and the BBD's wobble boost, as they
    stand between two samples; stepped by readDelays(). */
struct Ramps
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedback, wobble;
    float delay, boost;
};

/** The wobble's reach at full depth, and the delay and boost to glide to. */
struct RampTargets
{
    float delay, boost, boostStep, glideCoefficient, wowScale, flutterScale;
};

/** The stretch's read delays and feedback gains, sample by sample. Settled
    ramps (the usual case) give constant depths, a constant delay and two
    samples' sines in one evaluation; moving ones step sample by sample. */
KASMO_INLINE void readDelays (Stretch& s, int length, Ramps& r, const RampTargets& t, WobblePair& wobble) noexcept
{
    for (int k = 0; k < juce::jmin (wobbleLead, length); ++k)
        s.wobbleSteps[k] = wobble.advance();

    const auto readDelayAt = [&] (int k, float glided, float wowDepth, float flutterDepth) {
        if (k + wobbleLead < length)
            s.wobbleSteps[k + wobbleLead] = wobble.advance();

        const auto offset = WobblePair::offsetAt (s.wobbleSteps[k], wowDepth, flutterDepth);
        return lanes::max (glided + offset, lanes::splat (EchoLoop::minimumDelaySamples));
    };

    if (! r.feedback.isSmoothing() && ! r.wobble.isSmoothing() && r.boost == t.boost && r.delay == t.delay)
    {
        const auto effective = juce::jmin ((1.0f + r.boost) * r.wobble.getTargetValue(), 1.0f);
        const auto wowDepth = effective * effective * t.wowScale;
        const auto flutterDepth = effective * t.flutterScale;
        const auto feedback = r.feedback.getTargetValue();

        int k = 0;
        for (; k + 1 < length; k += 2)
        {
            for (int next = k + wobbleLead; next < juce::jmin (k + wobbleLead + 2, length); ++next)
                s.wobbleSteps[next] = wobble.advance();

            const auto offsets = WobblePair::offsetsAt (s.wobbleSteps[k], s.wobbleSteps[k + 1], wowDepth, flutterDepth);
            const auto both = lanes::max (r.delay + offsets, lanes::constant<LanePair> (EchoLoop::minimumDelaySamples));
            s.readDelays[k] = lanes::firstOf (both);
            s.readDelays[k + 1] = lanes::secondOf (both);
        }

        if (k < length)
            s.readDelays[k] = readDelayAt (k, r.delay, wowDepth, flutterDepth);

        for (k = 0; k < length; ++k)
            s.feedbacks[k] = feedback;
    }
    else
    {
        for (int k = 0; k < length; ++k)
        {
            r.delay = t.delay + (r.delay - t.delay) * t.glideCoefficient;
            s.feedbacks[k] = r.feedback.getNextValue();

            if (r.boost != t.boost)
                r.boost = stepTowards (r.boost, t.boost, t.boostStep);

            const auto wob = r.wobble.getNextValue();
            const auto effective = juce::jmin ((1.0f + r.boost) * wob, 1.0f);
            s.readDelays[k] = readDelayAt (k, r.delay, effective * effective * t.wowScale, effective * t.flutterScale);
        }
    }
}

/** The stretch's ping-pong amounts and cross-fade gains. */
template <bool pingPongOn, bool fading>
KASMO_INLINE void crossings (Stretch& s, int length, float& pingPong, float pingPongTarget, float& fade, float step) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        if constexpr (pingPongOn)
        {
            if (pingPong != pingPongTarget)
                pingPong = stepTowards (pingPong, pingPongTarget, step);
            s.pingPongs[k] = pingPong;
        }

        if constexpr (fading)
        {
            s.fades[k] = juce::jmax (0.0f, fade);
            fade -= step;
        }
    }
}

/** The ring that holds the loop's input back by the whole samples of
    the latency difference. */
struct InputRing
{
    Lanes* slots;
    int mask, delay, write;

    /** Written before it is read: a delay of 0 passes x straight through. */
    KASMO_INLINE Lanes pass (Lanes x) noexcept
    {
        slots[write] = x;
        const auto out = slots[(write - delay) & mask];
        write = (write + 1) & mask;
        return out;
    }
};

/** The filter pass over samples [start, end) of a stretch: the taps
    crossed over for ping-pong and handed out as the echo signal, the
    input on its way into the loop, the tone and low cut, and the
    saturator's input (with Tube's band split, when it runs here). */
template <int character, bool pingPongOn, bool splitsInFilterPass>
KASMO_INLINE void filterPass (Stretch& s, int start, int end, float* leftRun, float* rightRun, InputRing& input, const TptCascade& filters,
                              TptCascade::Memories& filterMemories, const Warmth& coefficients, Warmth::Memories<Lanes>& memories) noexcept
{
    const auto tapAndInput = [&] (int k, Lanes& x) {
        const auto tap = s.taps[k];
        x = Lanes { leftRun[k], rightRun[k] };
        auto crossed = tap;

        if constexpr (pingPongOn)
        {
            // Fully on, the left line takes the mono sum and the right
            // line nothing, and each line is fed by the other's tap.
            const auto p = s.pingPongs[k];
            const auto toLeft = x + ((x + lanes::swapPairs (x)) * 0.5f - x) * p;
            const auto toRight = x * (1.0f - p);
            x = lanes::firstOfSecondOf (toLeft, toRight);
            crossed = crossed + (lanes::swapPairs (tap) - crossed) * p;
        }

        x = input.pass (x);
        leftRun[k] = tap[0];
        rightRun[k] = tap[1];
        return crossed;
    };

    const auto saturatorInputAt = [&] (int k, Lanes filtered, Lanes x) {
        const auto saturatorInput = filtered * s.feedbacks[k] + x;
        s.saturatorInputs[k] = saturatorInput;

        if constexpr (splitsInFilterPass)
            s.tubeArguments[k] = coefficients.tubeArguments (memories, saturatorInput);
    };

    Lanes previousInput;
    filters.start (filterMemories, tapAndInput (start, previousInput));
    for (int k = start + 1; k < end; ++k)
    {
        Lanes x;
        const auto crossed = tapAndInput (k, x);
        saturatorInputAt (k - 1, filters.next (filterMemories, crossed), previousInput);
        previousInput = x;
    }
    saturatorInputAt (end - 1, filters.finish (filterMemories), previousInput);
}

/** The saturator pass over samples [start, end): the character, or the
    cross-fade from the old one; then the limiter, so that the loop stays
    bounded even with feedback above unity. */
template <int character, bool fading, bool splitsInFilterPass>
KASMO_INLINE void saturatorPass (Stretch& s, int start, int end, const Warmth& coefficients, const Warmth& oldCoefficients,
                                 Warmth::Memories<Lanes>& memories, Warmth::Memories<Lanes>& oldMemories) noexcept
{
    if constexpr (fading)
    {
        coefficients.template processRunBeside<character> (oldCoefficients, memories, oldMemories, s.saturatorInputs + start,
                                                           s.saturated + start, s.fadingOut + start, end - start);
        for (int k = start; k < end; ++k)
            s.saturated[k] = s.saturated[k] + (s.fadingOut[k] - s.saturated[k]) * s.fades[k];
    }
    else if constexpr (splitsInFilterPass)
    {
        coefficients.tubeFinishRun (memories, s.saturatorInputs + start, s.tubeArguments + start, s.saturated + start, end - start);
    }
    else
    {
        coefficients.template processRun<character> (memories, s.saturatorInputs + start, s.saturated + start, end - start);
    }

    softLimitRun (s.saturated + start, end - start);
}

/** The write pass: the saturated samples back into both lines. */
KASMO_INLINE void writePass (const Stretch& s, int start, int end, DelayLine::Cursor& lineA, DelayLine::Cursor& lineB) noexcept
{
    for (int k = start; k < end; ++k)
    {
        lineA.writeInRun (s.saturated[k][0]);
        lineB.writeInRun (s.saturated[k][1]);
    }
    lineA.updateGuard();
    lineB.updateGuard();
}
} // namespace

KASMO_INLINE int EchoLoop::planStretch (int remaining, int character, int& counter, Warmth& coefficients, TptCascade& filters) noexcept
{
    // The counter's step for the stretch's first sample, with the control
    // update when due; the samples up to the next update (or, while no glide
    // moves, a longer stretch) then run without a check, the counter keeping
    // count.
    if (counter >= controlInterval - 1)
    {
        counter = 0;
        controlUpdate (character);
        coefficients = wetWarmth[0];
        filters = TptCascade::of (toneStep, lowCutStep);
    }
    else
    {
        ++counter;
    }

    const auto settled = ! (warmthGlide.isMoving() || toneGlide.isMoving() || lowCutGlide.isMoving() || bbdLimitGlide.isMoving());
    const auto length = settled ? juce::jmin (longestStretch, remaining) : 1 + juce::jmin (controlInterval - 1 - counter, remaining - 1);
    counter = (counter + length - 1) % controlInterval;
    return length;
}

namespace
{
/** Reads and writes run in separate passes over parts of the stretch no
    longer than the shortest read delay leaves untouched: the whole stretch
    for most settings. */
KASMO_INLINE int untouchedPart (const Stretch& s, int length) noexcept
{
    auto shortest = s.readDelays[0];
    for (int k = 1; k < length; ++k)
        shortest = lanes::min (shortest, s.readDelays[k]);
    return juce::jlimit (1, length, (int) juce::jmin (shortest[0], shortest[1]) - 1);
}
} // namespace

template <int character, bool pingPongOn, bool fading>
KASMO_INLINE float EchoLoop::runFor (float* left, float* right, int numSamples, bool stereo) noexcept
{
    constexpr auto splitsInFilterPass = character == Warmth::tube && ! fading;
    const auto readsFour = ! stereo && ! pingPongOn; // ping-pong, which crosses the lanes, reads both lines
    const auto pingPongTarget = pingPongWanted && numChannels >= 2 && stereo ? 1.0f : 0.0f;
    const RampTargets targets { delayTarget, boostTarget, largestWobbleBoost * fadeStep, delayCoef, maxWowSeconds * oversampledRate,
                                maxFlutterSeconds * oversampledRate };

    // The chunk's state, in locals: stores of samples could otherwise alias
    // members, and the compiler would reload them after every store.
    auto coefficients = wetWarmth[0];
    const auto oldCoefficients = wetWarmthOld[0];
    auto memories = Warmth::Memories<Lanes>::of (wetWarmth[0], wetWarmth[1]);
    auto oldMemories = Warmth::Memories<Lanes>::of (wetWarmthOld[0], wetWarmthOld[1]);
    Ramps ramps { feedbackSmoothed, wobbleSmoothed, delaySmoothed, bbdWobbleBoost };
    auto pingPong = pingPongAmount;
    auto fade = wetFade;
    auto counter = controlCounter;
    auto filters = TptCascade::of (toneStep, lowCutStep);
    auto filterMemories = TptCascade::Memories::of (toneMemory1, toneMemory2, lowCutMemory1, lowCutMemory2);
    auto lineA = delayLines[0].cursor(), lineB = delayLines[1].cursor();
    WobblePair wobble (wobbleSources[0], wobbleSources[1]);
    InputRing input { loopInputRing.data(), loopInputMask, loopInputDelay, loopInputWrite };
    Lanes peak {};
    Stretch s;

    for (int i = 0; i < numSamples;)
    {
        const auto length = planStretch (numSamples - i, character, counter, coefficients, filters);
        readDelays (s, length, ramps, targets, wobble);
        crossings<pingPongOn, fading> (s, length, pingPong, pingPongTarget, fade, fadeStep);

        const auto part = untouchedPart (s, length);
        for (int start = 0; start < length; start += part)
        {
            const auto end = juce::jmin (start + part, length);
            peak = readTaps (lineA, lineB, s.readDelays + start, s.taps + start, end - start, readsFour, peak);
            filterPass<character, pingPongOn, splitsInFilterPass> (s, start, end, left + i, right + i, input, filters, filterMemories, coefficients,
                                                                   memories);
            saturatorPass<character, fading, splitsInFilterPass> (s, start, end, coefficients, oldCoefficients, memories, oldMemories);
            writePass (s, start, end, lineA, lineB);
        }

        i += length;
    }

    memories.storeTo (wetWarmth[0], stereo ? &wetWarmth[1] : nullptr);
    if constexpr (fading)
        oldMemories.storeTo (wetWarmthOld[0], stereo ? &wetWarmthOld[1] : nullptr);
    wobble.storeTo (wobbleSources[0], stereo ? &wobbleSources[1] : nullptr);
    delayLines[0].commit (lineA);
    if (stereo)
        delayLines[1].commit (lineB);

    feedbackSmoothed = ramps.feedback;
    wobbleSmoothed = ramps.wobble;
    delaySmoothed = ramps.delay;
    bbdWobbleBoost = ramps.boost;
    if constexpr (pingPongOn)
        pingPongAmount = pingPong;
    wetFade = juce::jmax (0.0f, fade);
    controlCounter = counter;
    loopInputWrite = input.write;
    filterMemories.storeTo (toneMemory1, toneMemory2, lowCutMemory1, lowCutMemory2, stereo);

    // The reads of two samples at a time leave the second sample's peak in
    // lanes 2 and 3; those of four, a single channel's peak in every lane.
    peak = lanes::max (peak, lanes::upperHalf (peak));
    return stereo || readsFour ? juce::jmax (peak[0], peak[1]) : peak[0];
}

} // namespace kasmo
