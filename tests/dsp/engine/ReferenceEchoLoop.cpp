#include "ReferenceEchoLoop.h"

#include "SoftLimit.h"
#include "zavrin/StepTowards.h"

#include <cmath>
#include <utility>

namespace kasmo
{

namespace
{
/** The ping-pong and BBD ramps stop on the step that reaches the target. */
float stepTowards (float value, float target, float step)
{
    return zavrin::stepTowards (value, target, step, zavrin::Landing::atTarget);
}

thread_local int readsWithinAStretch = 0;
} // namespace

float ReferenceEchoLoop::run (EchoLoopState& state, float* left, float* right, int numSamples, bool stereo, int character)
{
    ReferenceEchoLoop reference (state, stereo, character);

    for (int i = 0; i < numSamples; ++i)
    {
        std::array<float, 2> io { left[i], stereo ? right[i] : 0.0f };
        reference.processSample (io, i);
        left[i] = io[0];
        if (stereo)
            right[i] = io[1];
    }

    return reference.peak;
}

int ReferenceEchoLoop::takeReadsWithinAStretch() noexcept { return std::exchange (readsWithinAStretch, 0); }

ReferenceEchoLoop::ReferenceEchoLoop (EchoLoopState& stateToRun, bool stereo, int characterToRun) noexcept
    : state (stateToRun),
      numChannels (stereo ? 2 : 1),
      character (characterToRun),
      // Ping-pong needs two channels, in the chunk and in the loop as prepared.
      pingPongTarget (stateToRun.pingPongWanted && stateToRun.numChannels >= 2 && stereo ? 1.0f : 0.0f),
      boostStep (EchoLoop::largestWobbleBoost * stateToRun.fadeStep),
      wowReach (EchoLoop::maxWowSeconds * stateToRun.oversampledRate),
      flutterReach (EchoLoop::maxFlutterSeconds * stateToRun.oversampledRate)
{
}

void ReferenceEchoLoop::processSample (std::array<float, 2>& io, int sampleInChunk) noexcept
{
    countControlInterval();

    // The delay glides, the feedback and the wobble ramp, and the BBD's
    // extra wobble moves: once per sample, for both channels.
    state.delaySmoothed = state.delayTarget + (state.delaySmoothed - state.delayTarget) * state.delayCoef;
    const auto feedback = state.feedbackSmoothed.getNextValue();

    if (state.bbdWobbleBoost != state.boostTarget)
        state.bbdWobbleBoost = stepTowards (state.bbdWobbleBoost, state.boostTarget, boostStep);

    const auto wobble = state.wobbleSmoothed.getNextValue();
    const auto effective = juce::jmin ((1.0f + state.bbdWobbleBoost) * wobble, 1.0f);
    const auto wowDepth = effective * effective * wowReach;
    const auto flutterDepth = effective * flutterReach;

    // Both lines are read before either is written: ping-pong feeds each
    // line from the other's tap.
    auto x = io;
    std::array<float, 2> taps {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto offset = state.wobbleSources[(size_t) ch].next (wowDepth, flutterDepth);
        const auto delay = juce::jmax (state.delaySmoothed + offset, EchoLoop::minimumDelaySamples);
        taps[(size_t) ch] = state.delayLines[(size_t) ch].read (delay);

        // The compiled loops let a part of a stretch run (int) delay - 1
        // samples at most, so that none of its reads touches a slot it writes.
        if ((int) delay - 1 <= juce::jmin (sampleInChunk, EchoLoop::longestStretch - 1))
            ++readsWithinAStretch;
        peak = juce::jmax (peak, std::abs (taps[(size_t) ch]));
    }

    if (state.pingPongAmount != pingPongTarget)
        state.pingPongAmount = stepTowards (state.pingPongAmount, pingPongTarget, state.fadeStep);

    // Fully on, the left line takes the mono sum of the input and the right
    // line none of it.
    const auto p = state.pingPongAmount;
    if (p > 0.0f)
    {
        x[0] = x[0] + ((x[0] + x[1]) * 0.5f - x[0]) * p;
        x[1] = x[1] * (1.0f - p);
    }

    for (int ch = 0; ch < numChannels; ++ch)
        x[(size_t) ch] = passThroughInputRing (ch, x[(size_t) ch]);
    state.loopInputWrite = (state.loopInputWrite + 1) & state.loopInputMask;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto c = (size_t) ch;
        auto s = taps[c];
        if (p > 0.0f)
            s = s + (taps[1 - c] - s) * p;

        const auto v = filter (ch, s) * feedback + x[c];
        state.delayLines[c].write (saturate (ch, v));

        // The echo signal is the tap itself, before the filters and the saturator.
        io[c] = taps[c];
    }

    if (state.wetFade > 0.0f)
        state.wetFade = juce::jmax (0.0f, state.wetFade - state.fadeStep);
}

void ReferenceEchoLoop::countControlInterval() noexcept
{
    if (state.controlCounter >= EchoLoop::controlInterval - 1)
    {
        state.controlCounter = 0;
        state.controlUpdate (character);
    }
    else
    {
        ++state.controlCounter;
    }
}

float ReferenceEchoLoop::passThroughInputRing (int channel, float x) noexcept
{
    // Written before it is read: with no whole samples to make up, x passes
    // straight through.
    auto& ring = state.loopInputRings[(size_t) channel];
    ring[(size_t) state.loopInputWrite] = x;
    return ring[(size_t) ((state.loopInputWrite - state.loopInputDelay) & state.loopInputMask)];
}

float ReferenceEchoLoop::filter (int channel, float s) noexcept
{
    const auto c = (size_t) channel;
    const auto toned = state.toneStep.lowpass (state.toneMemory1[c], state.toneMemory2[c], s);
    return state.lowCutStep.highpass (state.lowCutMemory1[c], state.lowCutMemory2[c], toned);
}

float ReferenceEchoLoop::saturate (int channel, float v) noexcept
{
    const auto c = (size_t) channel;
    auto y = state.wetWarmth[c].process (v);

    if (state.wetFade > 0.0f)
        y = y + (state.wetWarmthOld[c].process (v) - y) * state.wetFade;

    // Bounded even with feedback above unity.
    return softLimit (y);
}

} // namespace kasmo
