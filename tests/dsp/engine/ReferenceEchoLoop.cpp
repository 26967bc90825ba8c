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

float ReferenceEchoLoop::run (EchoLoop& loop, float* left, float* right, int numSamples, bool stereo, int character)
{
    ReferenceEchoLoop reference (loop, stereo, character);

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

ReferenceEchoLoop::ReferenceEchoLoop (EchoLoop& loopToRun, bool stereo, int characterToRun) noexcept
    : loop (loopToRun),
      numChannels (stereo ? 2 : 1),
      character (characterToRun),
      // Ping-pong needs two channels, in the chunk and in the loop as prepared.
      pingPongTarget (loopToRun.pingPongWanted && loopToRun.numChannels >= 2 && stereo ? 1.0f : 0.0f),
      boostStep (EchoLoop::largestWobbleBoost * loopToRun.fadeStep),
      wowReach (EchoLoop::maxWowSeconds * loopToRun.oversampledRate),
      flutterReach (EchoLoop::maxFlutterSeconds * loopToRun.oversampledRate)
{
}

void ReferenceEchoLoop::processSample (std::array<float, 2>& io, int sampleInChunk) noexcept
{
    countControlInterval();

    // The delay glides, the feedback and the wobble ramp, and the BBD's
    // extra wobble moves: once per sample, for both channels.
    loop.delaySmoothed = loop.delayTarget + (loop.delaySmoothed - loop.delayTarget) * loop.delayCoef;
    const auto feedback = loop.feedbackSmoothed.getNextValue();

    if (loop.bbdWobbleBoost != loop.boostTarget)
        loop.bbdWobbleBoost = stepTowards (loop.bbdWobbleBoost, loop.boostTarget, boostStep);

    const auto wobble = loop.wobbleSmoothed.getNextValue();
    const auto effective = juce::jmin ((1.0f + loop.bbdWobbleBoost) * wobble, 1.0f);
    const auto wowDepth = effective * effective * wowReach;
    const auto flutterDepth = effective * flutterReach;

    // Both lines are read before either is written: ping-pong feeds each
    // line from the other's tap.
    auto x = io;
    std::array<float, 2> taps {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto offset = loop.wobbleSources[(size_t) ch].next (wowDepth, flutterDepth);
        const auto delay = juce::jmax (loop.delaySmoothed + offset, EchoLoop::minimumDelaySamples);
        taps[(size_t) ch] = loop.delayLines[(size_t) ch].read (delay);

        // The compiled loops let a part of a stretch run (int) delay - 1
        // samples at most, so that none of its reads touches a slot it writes.
        if ((int) delay - 1 <= juce::jmin (sampleInChunk, EchoLoop::longestStretch - 1))
            ++readsWithinAStretch;
        peak = juce::jmax (peak, std::abs (taps[(size_t) ch]));
    }

    if (loop.pingPongAmount != pingPongTarget)
        loop.pingPongAmount = stepTowards (loop.pingPongAmount, pingPongTarget, loop.fadeStep);

    // Fully on, the left line takes the mono sum of the input and the right
    // line none of it.
    const auto p = loop.pingPongAmount;
    if (p > 0.0f)
    {
        x[0] = x[0] + ((x[0] + x[1]) * 0.5f - x[0]) * p;
        x[1] = x[1] * (1.0f - p);
    }

    for (int ch = 0; ch < numChannels; ++ch)
        x[(size_t) ch] = passThroughInputRing (ch, x[(size_t) ch]);
    loop.loopInputWrite = (loop.loopInputWrite + 1) & loop.loopInputMask;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto c = (size_t) ch;
        auto s = taps[c];
        if (p > 0.0f)
            s = s + (taps[1 - c] - s) * p;

        const auto v = filter (ch, s) * feedback + x[c];
        loop.delayLines[c].write (saturate (ch, v));

        // The echo signal is the tap itself, before the filters and the saturator.
        io[c] = taps[c];
    }

    if (loop.wetFade > 0.0f)
        loop.wetFade = juce::jmax (0.0f, loop.wetFade - loop.fadeStep);
}

void ReferenceEchoLoop::countControlInterval() noexcept
{
    if (loop.controlCounter >= EchoLoop::controlInterval - 1)
    {
        loop.controlCounter = 0;
        loop.controlUpdate (character);
    }
    else
    {
        ++loop.controlCounter;
    }
}

float ReferenceEchoLoop::passThroughInputRing (int channel, float x) noexcept
{
    // Written before it is read: with no whole samples to make up, x passes
    // straight through.
    auto& ring = loop.loopInputRing;
    ring[(size_t) loop.loopInputWrite][channel] = x;
    return ring[(size_t) ((loop.loopInputWrite - loop.loopInputDelay) & loop.loopInputMask)][channel];
}

float ReferenceEchoLoop::filter (int channel, float s) noexcept
{
    const auto c = (size_t) channel;
    const auto toned = loop.toneStep.lowpass (loop.toneMemory1[c], loop.toneMemory2[c], s);
    return loop.lowCutStep.highpass (loop.lowCutMemory1[c], loop.lowCutMemory2[c], toned);
}

float ReferenceEchoLoop::saturate (int channel, float v) noexcept
{
    const auto c = (size_t) channel;
    auto y = loop.wetWarmth[c].process (v);

    if (loop.wetFade > 0.0f)
        y = y + (loop.wetWarmthOld[c].process (v) - y) * loop.wetFade;

    // Bounded even with feedback above unity.
    return softLimit (y);
}

} // namespace kasmo
