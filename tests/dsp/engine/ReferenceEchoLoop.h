#pragma once

#include "EchoLoop.h"

#include <array>

namespace kasmo
{

/**
    The echo loop written to be read: one oversampled sample at a time, one
    channel after the other, in the order the loop is designed, with the
    plain scalar building blocks (DelayLine::read, WobbleSource::next,
    TptFilterStep, Warmth::process, softLimit).

    It works on the loop's state (EchoLoopState) in place, so a chunk leaves
    everything (ramps, glides, fades, counters, rings, filter and saturator
    memories) where the next chunk, run by either loop, continues from. The
    loops compiled into the plug-in must give its output bit for bit: the
    tests run ReferenceEchoEngine, which runs this loop, against EchoEngine.

    Test code only: it is slow, and never runs on a host's audio thread.
*/
struct ReferenceEchoLoop
{
    /** Runs a chunk of oversampled samples through the loop: an EchoLoop::Runner.
        left and right hold the upsampled input and receive the delay taps;
        returns the peak of the taps. Unless stereo, right is ignored and the
        second channel's line, wobble, filters and saturators keep their
        state, as the compiled loops keep nothing of their idle lane. */
    static float run (EchoLoopState& state, float* left, float* right, int numSamples, bool stereo, int character);

    /** How many reads since the last call reached back to a sample that the
        same chunk had written, fewer samples before than a stretch of the
        loop (EchoLoop::longestStretch) is long: each lies where the compiled
        loops, which read a stretch before writing it, must split the
        stretch. Counts the reads of every run() of the thread. */
    static int takeReadsWithinAStretch() noexcept;

private:
    ReferenceEchoLoop (EchoLoopState& stateToRun, bool stereo, int character) noexcept;

    /** One oversampled sample, the given one of the chunk: in holds each
        channel's input and receives its tap. */
    void processSample (std::array<float, 2>& in, int sampleInChunk) noexcept;

    /** Counts the sample and steps the glides when a control update is due. */
    void countControlInterval() noexcept;

    /** The input on its way into the loop, held back by the whole samples of
        the echo path's latency difference. */
    float passThroughInputRing (int channel, float x) noexcept;

    /** The tone filter's low-pass, then the low cut's high-pass. */
    float filter (int channel, float s) noexcept;

    /** The new character's saturator, blended with the old one's while a
        character cross-fade runs, then the limiter. */
    float saturate (int channel, float v) noexcept;

    EchoLoopState& state;
    const int numChannels;
    const int character;
    const float pingPongTarget;
    const float boostStep;
    const float wowReach;
    const float flutterReach;
    float peak = 0.0f;
};

} // namespace kasmo
