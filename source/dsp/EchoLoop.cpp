// The echo path at twice the host's rate: the 2x stage, the feedback loop
// and its controls.

#include "EchoLoop.h"

#include "Batch.h"
#include "FastMath.h"
#include "SoftLimit.h"
#include "TptCascade.h"
#include "WarmthStages.h"
#include "WobblePair.h"
#include "zavrin/StepTowards.h"

#include <algorithm>
#include <cmath>

namespace kasmo
{

void EchoLoop::prepare (float hostSampleRate, int maxBlock, int channels, float dryLatency, float glideCoefficient, float fadeStepToUse,
                        VectorLevel levelToUse)
{
    numChannels = channels;
    level = levelToUse;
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
    // A stretch's input is stored whole before it is read back: the ring
    // holds the stretch besides the delay, so no sample is overwritten
    // before it is read.
    const auto ringSize = juce::nextPowerOfTwo (loopInputDelay + longestStretch + 1);
    for (auto& ring : loopInputRings)
        ring.assign ((size_t) ringSize, 0.0f);
    loopInputMask = ringSize - 1;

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
    for (auto& ring : loopInputRings)
        std::fill (ring.begin(), ring.end(), 0.0f);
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

// The loop itself. It keeps these invariants; the capture of the engine's
// output and the sample-by-sample reference in the tests check them:
//  1. A read reaches back at least two samples (minimumDelaySamples).
//  2. A part of a stretch reads everything before it writes anything, so it
//     is at most as long as the shortest read delay in it, less one sample:
//     then no read reaches a slot the same part writes.
//  3. Samples are written with writeRun, which leaves the mirror behind the
//     ring stale, until updateGuard() ends the part; nothing reads between.
//  4. The glides step (controlUpdate) every controlInterval samples, at the
//     start of a stretch; while none moves, a stretch spans several intervals.
//  5. The wobble sources step one sample at a time, in order, so the random
//     draws come in order; the batches only take their sines. The core
//     steps them for the next stretch (WobbleAhead), never past the chunk.
//  6. Batches run past the end of a part over room the arrays keep for
//     them; what they compute there is never used.
//  7. The sample-by-sample core (runCore) keeps its recursions in lanes 0
//     and 1 (the channels); the tone filter takes sample k while the low cut
//     takes sample k - 1, and the steps behind the saturators' nonlinearity
//     run two groups of samples behind the steps in front of it, the
//     nonlinearity of the group between them in batches.
//  8. The input ring is written before it is read, so a delay of 0 passes
//     the input straight through.
//  9. With one channel, the second channel's lanes run on silence and none
//     of their state is kept; its line is neither read nor written.
// 10. The state lives in locals for the chunk and is handed back at its end.
// 11. The AVX and AVX-512 versions clear the upper halves of the registers on
//     the way out.
// 12. No fused multiply-adds: every lane gives the scalar arithmetic exactly.

namespace
{
constexpr int longestStretch = EchoLoop::longestStretch;

/** Room for a stretch of samples and for the widest batch to run past its end. */
constexpr int capacity = longestStretch + widestBatch;

/** The core runs the steps behind the nonlinearity this many samples after
    the steps in front of it, so that their chains of arithmetic overlap. */
constexpr int coreGroup = 8;

/** The ping-pong and BBD ramps stop on the step that reaches the target. */
float stepTowards (float value, float target, float step) { return zavrin::stepTowards (value, target, step, zavrin::Landing::atTarget); }

/** What the passes of one stretch hand on to each other: runs of one
    channel (index 0 left, 1 right), or pairs of both channels side by
    side (left, right, left, right, ...), sample k at index k or 2k. */
struct Stretch
{
    // While a ramp moves: the wobble sources' state after each sample's step, by channel.
    float wowPhases[2][capacity], flutterPhases[2][capacity], drifts[2][capacity];
    // While a ramp moves: the glided delay, the wobble's depths and the feedback.
    float glided[capacity], wowDepths[capacity], flutterDepths[capacity], feedbacks[capacity];
    float pingPongs[capacity];
    // Pairs: the cross-fade's weight of the old saturator, the same for both channels.
    float fades[2 * capacity];
    float delays[2][capacity], taps[2][capacity], inputs[2][capacity];
    // Pairs: the taps crossed for ping-pong, the loop's input, the limited
    // saturators' output.
    float crossed[2 * capacity], loopInputs[2 * capacity], saturated[2 * capacity];
};

/** The glided delay, the feedback and the BBD's wobble boost, as they
    stand between two samples. */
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

/** Whether the ramps stand still: then the read delays need no ramp
    stepped sample by sample. The delay's glide also stands still where a
    step leaves it where it is, short of its target: the glide's step rounds
    to nothing there, and keeps doing so. */
bool rampsSettled (const Ramps& r, const RampTargets& t) noexcept
{
    const auto delayStill = r.delay == t.delay || t.delay + (r.delay - t.delay) * t.glideCoefficient == r.delay;
    return ! r.feedback.isSmoothing() && ! r.wobble.isSmoothing() && r.boost == t.boost && delayStill;
}

/** The wobble sources' steps for the samples ahead of the loop, sample k's
    at k, as WobblePair::advance() gives them: the core steps the sources
    for the next stretch while it works through this one, so that their
    chains of arithmetic overlap. */
struct WobbleAhead
{
    static constexpr int capacity = 2 * longestStretch + widestBatch;
    Lanes phases[capacity], drifts[capacity];
    int count = 0;

    /** Makes sure the steps of the next length samples are here. The
        batches that run past them find the last step repeated: read delays
        that go on as the last one, so that the reads past the end take the
        loads of the batch's others. */
    KASMO_INLINE void cover (int length, WobblePair& wobble) noexcept
    {
        if (count < length)
        {
            wobble.advanceRun (phases + count, drifts + count, length - count);
            count = length;
        }
        for (int k = count; k < length + widestBatch; ++k)
        {
            phases[k] = phases[count - 1];
            drifts[k] = drifts[count - 1];
        }
    }

    /** Drops the steps of the first length samples. */
    KASMO_INLINE void consume (int length) noexcept
    {
        std::copy (phases + length, phases + count, phases);
        std::copy (drifts + length, drifts + count, drifts);
        count -= length;
    }
};

/** While the ramps move, their values sample by sample, and the wobble's
    steps by channel, for readDelays(). */
KASMO_INLINE void stepRamps (Stretch& s, const WobbleAhead& ahead, int length, Ramps& r, const RampTargets& t) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        r.delay = t.delay + (r.delay - t.delay) * t.glideCoefficient;
        s.glided[k] = r.delay;
        s.feedbacks[k] = r.feedback.getNextValue();

        if (r.boost != t.boost)
            r.boost = stepTowards (r.boost, t.boost, t.boostStep);

        const auto wob = r.wobble.getNextValue();
        const auto effective = juce::jmin ((1.0f + r.boost) * wob, 1.0f);
        s.wowDepths[k] = effective * effective * t.wowScale;
        s.flutterDepths[k] = effective * t.flutterScale;

        for (size_t ch = 0; ch < 2; ++ch)
        {
            s.wowPhases[ch][k] = ahead.phases[k][ch];
            s.flutterPhases[ch][k] = ahead.phases[k][ch + 2];
            s.drifts[ch][k] = ahead.drifts[k][ch];
        }
    }

    for (int k = length; k < length + widestBatch; ++k)
    {
        s.glided[k] = s.glided[length - 1];
        s.wowDepths[k] = s.wowDepths[length - 1];
        s.flutterDepths[k] = s.flutterDepths[length - 1];
        for (size_t ch = 0; ch < 2; ++ch)
        {
            s.wowPhases[ch][k] = s.wowPhases[ch][length - 1];
            s.flutterPhases[ch][k] = s.flutterPhases[ch][length - 1];
            s.drifts[ch][k] = s.drifts[ch][length - 1];
        }
    }
}

/** The read delays of a stretch while the ramps move, a batch at a time: the
    glided delay plus each channel's wobble offset, never shorter than the
    shortest delay. */
template <int W>
KASMO_INLINE void readDelaysMoving (Stretch& s, int length, int channels) noexcept
{
    const auto shortest = batch::fill<W> (EchoLoop::minimumDelaySamples);

    for (int ch = 0; ch < channels; ++ch)
        for (int k = 0; k < length; k += W)
        {
            const auto offset = WobblePair::offsetOf (fast::sinOfPhase (batch::load<W> (s.wowPhases[ch] + k)),
                                                      fast::sinOfPhase (batch::load<W> (s.flutterPhases[ch] + k)),
                                                      batch::load<W> (s.drifts[ch] + k), batch::load<W> (s.wowDepths + k),
                                                      batch::load<W> (s.flutterDepths + k));
            batch::store<W> (s.delays[ch] + k, lanes::max (batch::load<W> (s.glided + k) + offset, shortest));
        }
}

namespace batchOfSteps
{
/** Each step's flutter sines (lanes 2 and 3) where its wow sines are (lanes 0 and 1). */
template <int W, int... index>
KASMO_INLINE Batch<W> flutterOf (Batch<W> sines, std::integer_sequence<int, index...>) noexcept
{
    return __builtin_shufflevector (sines, sines, (index / 4 * 4 + 2 + index % 2)...);
}

/** Lanes 0 and 1 of each step of a and then of b: both channels' values as pairs. */
template <int W, int... index>
KASMO_INLINE Batch<W> pairsOf (Batch<W> a, Batch<W> b, std::integer_sequence<int, index...>) noexcept
{
    return __builtin_shufflevector (a, b, (index / 2 * 4 + index % 2)...);
}
} // namespace batchOfSteps

/** The read delays of a stretch while the ramps stand still, from the
    wobble's steps as they come (both sources' phases and drifts in lanes),
    W / 4 samples to a batch: the glided delay plus each channel's wobble
    offset, never shorter than the shortest delay. */
template <int W>
KASMO_INLINE void readDelaysSettled (Stretch& s, const WobbleAhead& ahead, int length, const Ramps& r, const RampTargets& t) noexcept
{
    const auto effective = juce::jmin ((1.0f + r.boost) * r.wobble.getTargetValue(), 1.0f);
    const auto wowDepth = effective * effective * t.wowScale;
    const auto flutterDepth = effective * t.flutterScale;
    const auto glided = batch::fill<W> (r.delay);
    const auto shortest = batch::fill<W> (EchoLoop::minimumDelaySamples);
    const auto lanesInOrder = std::make_integer_sequence<int, W>();

    for (int k = 0; k < length; k += W)
    {
        Batch<W> delays[4];
        for (int b = 0; b < 4; ++b)
        {
            const auto* step = ahead.phases + k + b * W / 4;
            const auto sines = fast::sinOfPhase (batch::load<W> (reinterpret_cast<const float*> (step)));
            const auto drifts = batch::load<W> (reinterpret_cast<const float*> (ahead.drifts + k + b * W / 4));
            const auto offsets = WobblePair::offsetOf (sines, batchOfSteps::flutterOf<W> (sines, lanesInOrder), drifts,
                                                       batch::fill<W> (wowDepth), batch::fill<W> (flutterDepth));
            delays[b] = lanes::max (glided + offsets, shortest);
        }

        const auto first = batchOfSteps::pairsOf<W> (delays[0], delays[1], lanesInOrder);
        const auto second = batchOfSteps::pairsOf<W> (delays[2], delays[3], lanesInOrder);
        batch::store<W> (s.delays[0] + k, batch::leftOfPairs<W> (first, second));
        batch::store<W> (s.delays[1] + k, batch::rightOfPairs<W> (first, second));
    }
}

/** The stretch's ping-pong amounts and cross-fade weights. */
template <bool pingPongOn>
KASMO_INLINE void crossings (Stretch& s, int length, bool fading, float& pingPong, float pingPongTarget, float& fade, float step) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        if constexpr (pingPongOn)
        {
            if (pingPong != pingPongTarget)
                pingPong = stepTowards (pingPong, pingPongTarget, step);
            s.pingPongs[k] = pingPong;
        }

        if (fading)
        {
            // The fade counts down past zero and is held at zero where it is
            // used: the same values as a count held at zero on every step,
            // without the hold in the chain from one sample to the next.
            s.fades[2 * k] = s.fades[2 * k + 1] = juce::jmax (0.0f, fade);
            fade -= step;
        }
    }
}

/** Reads and writes run in separate passes over parts of the stretch no
    longer than the shortest read delay leaves untouched: the whole stretch
    for most settings. */
template <int W>
KASMO_INLINE int untouchedPart (const Stretch& s, int length, int channels) noexcept
{
    auto shortest = batch::smallestOf<W> (s.delays[0], length);
    if (channels > 1)
        shortest = juce::jmin (shortest, batch::smallestOf<W> (s.delays[1], length));
    return juce::jlimit (1, length, (int) shortest - 1);
}

/** Two channels' runs as pairs: count samples of each from left and right
    into pairs, a batch at a time (the batches may run past count). */
template <int W>
KASMO_INLINE void interleave (const float* left, const float* right, float* pairs, int count) noexcept
{
    for (int k = 0; k < count; k += W)
    {
        const auto a = batch::load<W> (left + k), b = batch::load<W> (right + k);
        batch::store<W> (pairs + 2 * k, batch::interleaveLow<W> (a, b));
        batch::store<W> (pairs + 2 * k + W, batch::interleaveHigh<W> (a, b));
    }
}

/** The ring that holds the loop's input back by the whole samples of the
    latency difference, one channel's at a time. */
struct InputRing
{
    float* rings[2];
    int mask, delay, write;

    /** Stores count samples, then reads count samples back from delay
        samples before, into the same place: a delay of 0 passes them
        straight through. */
    KASMO_INLINE void pass (float* samples, int channel, int count) const noexcept
    {
        auto* ring = rings[channel];
        const auto size = mask + 1;
        const auto stored = juce::jmin (count, size - write);
        batch::copyFloats (ring + write, samples, stored);
        batch::copyFloats (ring, samples + stored, count - stored);

        const auto from = (write - delay) & mask;
        const auto read = juce::jmin (count, size - from);
        batch::copyFloats (samples, ring + from, read);
        batch::copyFloats (samples + read, ring, count - read);
    }
};
} // namespace

/** The saturators' coefficients and memories, and the filters', as a
    chunk carries them from one part to the next. */
struct EchoLoopCore
{
    Warmth coefficients, oldCoefficients;
    Warmth::Memories<Lanes> memories, oldMemories;
    TptCascade filters;
    TptCascade::Memories filterMemories;
    // The wobble sources, and where the core hands their next steps.
    WobblePair wobble;
    Lanes* wobblePhases;
    Lanes* wobbleDrifts;
    int wobbleSteps;
};

namespace
{
/** The part of the loop that runs sample by sample, over a part of a
    stretch: the tone and low cut, the feedback gain and the input, and the
    saturators (of the new character, and of the old one while a cross-fade
    runs; oldCharacter < 0 for none); the cross-fade's blend. inputs holds
    pairs: the taps crossed for ping-pong, the loop's input, the cross-fade's
    weights; and the feedback gain of each sample. The saturators' output
    (before the limiter) goes into saturated, as pairs. */
template <int W, int character, int oldCharacter>
KASMO_INLINE void runCore (EchoLoopCore& core, const float* const* inputs, float* saturated, int numSamples) noexcept
{
    constexpr auto fading = oldCharacter >= 0;
    using Stages = WarmthStages<character>;
    using OldStages = WarmthStages<fading ? oldCharacter : character>;

    // Copies in locals: stores of samples could otherwise alias them, and
    // the compiler would reload them after every store.
    const auto w = core.coefficients;
    const auto old = core.oldCoefficients;
    const auto filters = core.filters;
    auto m = core.memories, oldM = core.oldMemories;
    auto filterMemories = core.filterMemories;
    auto wobble = core.wobble;
    auto* const wobblePhases = core.wobblePhases;
    auto* const wobbleDrifts = core.wobbleDrifts;
    const auto wobbleSteps = core.wobbleSteps;

    const auto* crossed = inputs[0];
    const auto* loopInputs = inputs[1];
    const auto* fades = inputs[2];
    const auto* feedbacks = inputs[3];

    float x[2 * capacity], shaped[2 * capacity], oldShaped[2 * capacity];
    float handed[Stages::handed][2 * capacity], oldHanded[OldStages::handed][2 * capacity];
    float* handedRuns[Stages::handed];
    float* oldHandedRuns[OldStages::handed];
    for (int i = 0; i < Stages::handed; ++i)
        handedRuns[i] = handed[i];
    for (int i = 0; i < OldStages::handed; ++i)
        oldHandedRuns[i] = oldHanded[i];

    // In front of the nonlinearity, one sample: the filters' output for
    // sample k comes with sample k + 1 going in (or the run's end).
    const auto front = [&] (int k) KASMO_INLINE_LAMBDA {
        const auto filtered = k + 1 < numSamples ? filters.next (filterMemories, batch::pairAt (crossed, k + 1)) : filters.finish (filterMemories);
        const auto in = filtered * feedbacks[k] + batch::pairAt (loopInputs, k);
        batch::putPair (x, k, in);
        Stages::before (w, m, in, handedRuns, k);
        if constexpr (fading)
            OldStages::before (old, oldM, in, oldHandedRuns, k);

        // The wobble for the samples ahead: a chain of its own beside the filters'.
        if (k < wobbleSteps)
        {
            const auto step = wobble.advance();
            wobblePhases[k] = step.phases;
            wobbleDrifts[k] = step.drifts;
        }
    };

    // The nonlinearity, a group of samples at a time.
    const auto shape = [&] (int start, int count) KASMO_INLINE_LAMBDA {
        for (int f = 2 * start; f < 2 * (start + count); f += W)
        {
            batch::store<W> (shaped + f, Stages::template shape<W> (w, handedRuns, x, f));
            if constexpr (fading)
                batch::store<W> (oldShaped + f, OldStages::template shape<W> (old, oldHandedRuns, x, f));
        }
    };

    // Behind the nonlinearity, one sample.
    const auto back = [&] (int k) KASMO_INLINE_LAMBDA {
        if constexpr (! Stages::final)
            batch::putPair (shaped, k, Stages::after (w, m, batch::pairAt (shaped, k)));
        if constexpr (fading && ! OldStages::final)
            batch::putPair (oldShaped, k, OldStages::after (old, oldM, batch::pairAt (oldShaped, k)));
    };

    // Group g of samples goes in front while group g - 2 goes behind, and
    // group g - 1 through the nonlinearity: by then the samples it reads
    // have long been stored, and its results are ready for the group behind.
    filters.start (filterMemories, batch::pairAt (crossed, 0));

    const auto groups = (numSamples + coreGroup - 1) / coreGroup;
    const auto groupLength = [numSamples] (int g) { return juce::jmin (coreGroup, numSamples - g * coreGroup); };

    for (int g = 0; g < groups; ++g)
    {
        const auto start = g * coreGroup;
        const auto count = groupLength (g);
        if (g < 2)
        {
            for (int j = 0; j < count; ++j)
                front (start + j);
        }
        else
        {
            for (int j = 0; j < count; ++j)
            {
                front (start + j);
                back (start - 2 * coreGroup + j);
            }
            for (int j = count; j < coreGroup; ++j)
                back (start - 2 * coreGroup + j);
        }

        if (g > 0)
            shape (start - coreGroup, coreGroup);
    }

    shape ((groups - 1) * coreGroup, groupLength (groups - 1));
    for (int g = juce::jmax (0, groups - 2); g < groups; ++g)
        for (int j = 0; j < groupLength (g); ++j)
            back (g * coreGroup + j);

    for (int f = 0; f < 2 * numSamples; f += W)
    {
        const auto in = batch::load<W> (x + f);
        auto y = batch::load<W> (shaped + f);
        if constexpr (! Stages::final)
            y = Stages::mixed (w, in, y);

        if constexpr (fading)
        {
            auto fadingOut = batch::load<W> (oldShaped + f);
            if constexpr (! OldStages::final)
                fadingOut = OldStages::mixed (old, in, fadingOut);
            y = y + (fadingOut - y) * batch::load<W> (fades + f);
        }

        batch::store<W> (saturated + f, y);
    }

    core.memories = m;
    if constexpr (fading)
        core.oldMemories = oldM;
    core.filterMemories = filterMemories;
    core.wobble = wobble;
}

template <int character, int oldCharacter>
void coreBaseline (EchoLoopCore& core, const float* const* inputs, float* saturated, int numSamples) noexcept
{
    runCore<4, character, oldCharacter> (core, inputs, saturated, numSamples);
}

#if KASMO_WIDE_VECTORS
template <int character, int oldCharacter>
KASMO_WIDE void coreWide (EchoLoopCore& core, const float* const* inputs, float* saturated, int numSamples) noexcept
{
    runCore<8, character, oldCharacter> (core, inputs, saturated, numSamples);
}

template <int character, int oldCharacter>
KASMO_WIDEST void coreWidest (EchoLoopCore& core, const float* const* inputs, float* saturated, int numSamples) noexcept
{
    runCore<16, character, oldCharacter> (core, inputs, saturated, numSamples);
}
#endif

/** The cores of every character with and without a cross-fade from each,
    for one instruction set: index character * (1 + characterCount) + 1 +
    oldCharacter. */
constexpr int coresPerCharacter = 1 + Warmth::characterCount;

template <VectorLevel level, std::size_t... index>
constexpr std::array<void (*) (EchoLoopCore&, const float* const*, float*, int) noexcept, sizeof...(index)> coresFor (std::index_sequence<index...>)
{
    constexpr auto characterOf = [] (std::size_t i) { return (int) i / coresPerCharacter; };
    constexpr auto oldCharacterOf = [] (std::size_t i) { return (int) i % coresPerCharacter - 1; };
#if KASMO_WIDE_VECTORS
    if constexpr (level == VectorLevel::avx512)
        return { &coreWidest<characterOf (index), oldCharacterOf (index)>... };
    else if constexpr (level == VectorLevel::avx)
        return { &coreWide<characterOf (index), oldCharacterOf (index)>... };
    else
#endif
        return { &coreBaseline<characterOf (index), oldCharacterOf (index)>... };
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

template <int W, bool pingPongOn>
KASMO_INLINE float EchoLoop::runFor (float* left, float* right, int numSamples, bool stereo, int character, CoreFunction runCoreOf) noexcept
{
    const auto channels = stereo ? 2 : 1;
    const auto fading = wetFade > 0.0f;
    const auto pingPongTarget = pingPongWanted && numChannels >= 2 && stereo ? 1.0f : 0.0f;
    const RampTargets targets { delayTarget, boostTarget, largestWobbleBoost * fadeStep, delayCoef, maxWowSeconds * oversampledRate,
                                maxFlutterSeconds * oversampledRate };

    // The chunk's state, in locals: stores of samples could otherwise alias
    // members, and the compiler would reload them after every store.
    WobbleAhead ahead;
    EchoLoopCore core { wetWarmth[0],
                        wetWarmthOld[0],
                        Warmth::Memories<Lanes>::of (wetWarmth[0], wetWarmth[1]),
                        Warmth::Memories<Lanes>::of (wetWarmthOld[0], wetWarmthOld[1]),
                        TptCascade::of (toneStep, lowCutStep),
                        TptCascade::Memories::of (toneMemory1, toneMemory2, lowCutMemory1, lowCutMemory2),
                        WobblePair (wobbleSources[0], wobbleSources[1]),
                        nullptr,
                        nullptr,
                        0 };
    Ramps ramps { feedbackSmoothed, wobbleSmoothed, delaySmoothed, bbdWobbleBoost };
    auto pingPong = pingPongAmount;
    auto fade = wetFade;
    auto counter = controlCounter;
    DelayLine::Cursor lines[] = { delayLines[0].cursor(), delayLines[1].cursor() };
    InputRing input { { loopInputRings[0].data(), loopInputRings[1].data() }, loopInputMask, loopInputDelay, loopInputWrite };
    auto peak = 0.0f;
    Stretch s;

    for (int i = 0; i < numSamples;)
    {
        const auto length = planStretch (numSamples - i, character, counter, core.coefficients, core.filters);
        ahead.cover (length, core.wobble);
        if (rampsSettled (ramps, targets))
        {
            const auto feedback = ramps.feedback.getTargetValue();
            std::fill (s.feedbacks, s.feedbacks + length, feedback);
            readDelaysSettled<W> (s, ahead, length, ramps, targets);
        }
        else
        {
            stepRamps (s, ahead, length, ramps, targets);
            readDelaysMoving<W> (s, length, channels);
        }
        ahead.consume (length);
        crossings<pingPongOn> (s, length, fading, pingPong, pingPongTarget, fade, fadeStep);

        // The core steps the wobble for the next stretch, as far as the chunk goes.
        auto wobbleToStep = juce::jmin (longestStretch, numSamples - (i + length)) - ahead.count;

        const auto part = untouchedPart<W> (s, length, channels);
        for (int start = 0; start < length; start += part)
        {
            const auto count = juce::jmin (part, length - start);

            // The taps: the echo signal, and the loop's feedback.
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* taps = s.taps[ch] + start;
                for (int k = 0; k < count; k += W)
                    batch::store<W> (taps + k, DelayLine::readBatch<W> (lines[ch], k, batch::load<W> (s.delays[ch] + start + k)));
                peak = batch::peakOf<W> (taps, count, peak);
            }
            if (! stereo)
                std::fill (s.taps[1] + start, s.taps[1] + start + count + W, 0.0f);

            // The input, crossed for ping-pong and held back by the ring.
            auto* inLeft = s.inputs[0] + start;
            auto* inRight = s.inputs[1] + start;
            batch::copyFloats (inLeft, left + i + start, count);
            batch::copyFloats (inRight, right + i + start, count);

            if constexpr (pingPongOn)
            {
                // Fully on, the left line takes the mono sum and the right
                // line nothing, and each line is fed by the other's tap.
                for (int k = 0; k < count; k += W)
                {
                    const auto p = batch::load<W> (s.pingPongs + start + k);
                    const auto x0 = batch::load<W> (inLeft + k), x1 = batch::load<W> (inRight + k);
                    batch::store<W> (inLeft + k, x0 + ((x0 + x1) * 0.5f - x0) * p);
                    batch::store<W> (inRight + k, x1 * (1.0f - p));

                    const auto t0 = batch::load<W> (s.taps[0] + start + k), t1 = batch::load<W> (s.taps[1] + start + k);
                    const auto c0 = t0 + (t1 - t0) * p, c1 = t1 + (t0 - t1) * p;
                    auto* crossedPairs = s.crossed + 2 * (start + k);
                    batch::store<W> (crossedPairs, batch::interleaveLow<W> (c0, c1));
                    batch::store<W> (crossedPairs + W, batch::interleaveHigh<W> (c0, c1));
                }
            }
            else
            {
                interleave<W> (s.taps[0] + start, s.taps[1] + start, s.crossed + 2 * start, count);
            }

            for (int ch = 0; ch < channels; ++ch)
                input.pass (s.inputs[ch] + start, ch, count);
            input.write = (input.write + count) & input.mask;
            interleave<W> (inLeft, inRight, s.loopInputs + 2 * start, count);

            batch::copyFloats (left + i + start, s.taps[0] + start, count);
            batch::copyFloats (right + i + start, s.taps[1] + start, count);

            // The feedback path, sample by sample.
            const float* const coreInputs[] = { s.crossed + 2 * start, s.loopInputs + 2 * start, s.fades + 2 * start, s.feedbacks + start };
            core.wobblePhases = ahead.phases + ahead.count;
            core.wobbleDrifts = ahead.drifts + ahead.count;
            core.wobbleSteps = juce::jlimit (0, count, wobbleToStep);
            runCoreOf (core, coreInputs, s.saturated, count);
            ahead.count += core.wobbleSteps;
            wobbleToStep -= core.wobbleSteps;

            // The limiter, so that the loop stays bounded even with feedback
            // above unity; up to full scale it is the identity, so a part
            // that never exceeds it is left as it is.
            if (batch::peakOf<W> (s.saturated, 2 * count, 0.0f) > 1.0f)
                for (int f = 0; f < 2 * count; f += W)
                    batch::store<W> (s.saturated + f, softLimit (batch::load<W> (s.saturated + f)));

            // The limited samples back into the lines.
            for (int k = 0; k < count; k += W)
            {
                const auto a = batch::load<W> (s.saturated + 2 * k), b = batch::load<W> (s.saturated + 2 * k + W);
                batch::store<W> (inLeft + k, batch::leftOfPairs<W> (a, b));
                batch::store<W> (inRight + k, batch::rightOfPairs<W> (a, b));
            }
            for (int ch = 0; ch < channels; ++ch)
            {
                lines[ch].writeRun (s.inputs[ch] + start, count);
                lines[ch].updateGuard();
            }
        }

        i += length;
    }

    core.memories.storeTo (wetWarmth[0], stereo ? &wetWarmth[1] : nullptr);
    if (fading)
        core.oldMemories.storeTo (wetWarmthOld[0], stereo ? &wetWarmthOld[1] : nullptr);
    core.wobble.storeTo (wobbleSources[0], stereo ? &wobbleSources[1] : nullptr);
    delayLines[0].commit (lines[0]);
    if (stereo)
        delayLines[1].commit (lines[1]);

    feedbackSmoothed = ramps.feedback;
    wobbleSmoothed = ramps.wobble;
    delaySmoothed = ramps.delay;
    bbdWobbleBoost = ramps.boost;
    if constexpr (pingPongOn)
        pingPongAmount = pingPong;
    wetFade = juce::jmax (0.0f, fade);
    controlCounter = counter;
    loopInputWrite = input.write;
    core.filterMemories.storeTo (toneMemory1, toneMemory2, lowCutMemory1, lowCutMemory2, stereo);

    return peak;
}

float EchoLoop::runOneByOne (float* left, float* right, int numSamples, bool stereo, int character) noexcept
{
    // The arithmetic of the batches, sample by sample: ping-pong crosses
    // whenever it is on for the chunk, a cross-fade blends whenever one runs
    // at the chunk's start, the limiter acts past full scale.
    const auto channels = stereo ? 2 : 1;
    const auto pingPongTarget = pingPongWanted && numChannels >= 2 && stereo ? 1.0f : 0.0f;
    const auto pingPongOn = pingPongAmount > 0.0f || pingPongTarget > 0.0f;
    const auto fading = wetFade > 0.0f;
    const auto boostStep = largestWobbleBoost * fadeStep;
    const auto wowScale = maxWowSeconds * oversampledRate;
    const auto flutterScale = maxFlutterSeconds * oversampledRate;
    auto fade = wetFade;
    auto peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        if (controlCounter >= controlInterval - 1)
        {
            controlCounter = 0;
            controlUpdate (character);
        }
        else
        {
            ++controlCounter;
        }

        delaySmoothed = delayTarget + (delaySmoothed - delayTarget) * delayCoef;
        const auto feedback = feedbackSmoothed.getNextValue();
        if (bbdWobbleBoost != boostTarget)
            bbdWobbleBoost = stepTowards (bbdWobbleBoost, boostTarget, boostStep);
        const auto effective = juce::jmin ((1.0f + bbdWobbleBoost) * wobbleSmoothed.getNextValue(), 1.0f);
        const auto wowDepth = effective * effective * wowScale;
        const auto flutterDepth = effective * flutterScale;

        std::array<float, 2> taps {}, in { left[i], right[i] };
        for (size_t ch = 0; ch < (size_t) channels; ++ch)
        {
            const auto delay = juce::jmax (delaySmoothed + wobbleSources[ch].next (wowDepth, flutterDepth), minimumDelaySamples);
            taps[ch] = delayLines[ch].read (delay);
            peak = juce::jmax (peak, std::abs (taps[ch]));
        }

        auto crossed = taps;
        if (pingPongOn)
        {
            if (pingPongAmount != pingPongTarget)
                pingPongAmount = stepTowards (pingPongAmount, pingPongTarget, fadeStep);
            const auto p = pingPongAmount;
            const float x0 = in[0] + ((in[0] + in[1]) * 0.5f - in[0]) * p, x1 = in[1] * (1.0f - p);
            in[0] = x0;
            in[1] = x1;
            crossed[0] = taps[0] + (taps[1] - taps[0]) * p;
            crossed[1] = taps[1] + (taps[0] - taps[1]) * p;
        }

        for (size_t ch = 0; ch < (size_t) channels; ++ch)
        {
            auto& ring = loopInputRings[ch];
            ring[(size_t) loopInputWrite] = in[ch];
            in[ch] = ring[(size_t) ((loopInputWrite - loopInputDelay) & loopInputMask)];
        }
        loopInputWrite = (loopInputWrite + 1) & loopInputMask;

        const auto weight = juce::jmax (0.0f, fade);
        for (size_t ch = 0; ch < (size_t) channels; ++ch)
        {
            const auto toned = toneStep.lowpass (toneMemory1[ch], toneMemory2[ch], crossed[ch]);
            const auto v = lowCutStep.highpass (lowCutMemory1[ch], lowCutMemory2[ch], toned) * feedback + in[ch];
            auto y = wetWarmth[ch].process (v);
            if (fading)
                y = y + (wetWarmthOld[ch].process (v) - y) * weight;
            delayLines[ch].write (softLimit (y));
        }
        if (fading)
            fade -= fadeStep;

        left[i] = taps[0];
        right[i] = taps[1];
    }

    wetFade = juce::jmax (0.0f, fade);
    return peak;
}

template <bool pingPongOn>
float EchoLoop::runBaseline (float* left, float* right, int numSamples, bool stereo, int character, CoreFunction core) noexcept
{
    return runFor<4, pingPongOn> (left, right, numSamples, stereo, character, core);
}

#if KASMO_WIDE_VECTORS
template <bool pingPongOn>
KASMO_WIDE float EchoLoop::runWide (float* left, float* right, int numSamples, bool stereo, int character, CoreFunction core) noexcept
{
    const auto peak = runFor<8, pingPongOn> (left, right, numSamples, stereo, character, core);
    KASMO_LEAVE_WIDE();
    return peak;
}

template <bool pingPongOn>
KASMO_WIDEST float EchoLoop::runWidest (float* left, float* right, int numSamples, bool stereo, int character, CoreFunction core) noexcept
{
    const auto peak = runFor<16, pingPongOn> (left, right, numSamples, stereo, character, core);
    KASMO_LEAVE_WIDE();
    return peak;
}
#endif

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

    if (n <= longestOneByOne)
    {
        const auto peak = runOneByOne (left, right, n, stereo, character);
        stage.processSamplesDown (block);
        return peak;
    }

    // The ping-pong state, the characters (the old one's while a cross-fade
    // runs) and the instruction set are chosen once per chunk: each
    // combination has its loop, with no per-sample choice between them.
    const auto pingPongTarget = pingPongWanted && numChannels >= 2 && stereo ? 1.0f : 0.0f;
    const auto pingPongOn = pingPongAmount > 0.0f || pingPongTarget > 0.0f;
    const auto oldCharacter = wetFade > 0.0f ? Warmth::characterFrom (wetWarmthOld[0].character) : -1;
    const auto coreIndex = (size_t) (character * coresPerCharacter + 1 + oldCharacter);

    static constexpr auto coreCount = (size_t) (Warmth::characterCount * coresPerCharacter);
    static constexpr auto baselineCores = coresFor<VectorLevel::baseline> (std::make_index_sequence<coreCount>());
    static constexpr std::array<CompiledLoop, 2> baselineLoops { &EchoLoop::runBaseline<false>, &EchoLoop::runBaseline<true> };
    auto core = baselineCores[coreIndex];
    auto run = baselineLoops[pingPongOn ? 1 : 0];

#if KASMO_WIDE_VECTORS
    static constexpr auto wideCores = coresFor<VectorLevel::avx> (std::make_index_sequence<coreCount>());
    static constexpr auto widestCores = coresFor<VectorLevel::avx512> (std::make_index_sequence<coreCount>());
    static constexpr std::array<CompiledLoop, 2> wideLoops { &EchoLoop::runWide<false>, &EchoLoop::runWide<true> };
    static constexpr std::array<CompiledLoop, 2> widestLoops { &EchoLoop::runWidest<false>, &EchoLoop::runWidest<true> };
    if (level == VectorLevel::avx512)
    {
        core = widestCores[coreIndex];
        run = widestLoops[pingPongOn ? 1 : 0];
    }
    else if (level == VectorLevel::avx)
    {
        core = wideCores[coreIndex];
        run = wideLoops[pingPongOn ? 1 : 0];
    }
#endif

    const auto peak = (this->*run) (left, right, n, stereo, character, core);

    stage.processSamplesDown (block);
    return peak;
}

} // namespace kasmo
