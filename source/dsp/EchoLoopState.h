#pragma once

#include "DelayLine.h"
#include "Lanes.h"
#include "OnePoleSmoother.h"
#include "SetUpFor.h"
#include "TptFilterStep.h"
#include "Warmth.h"
#include "WobbleSource.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace kasmo
{

/**
    What the echo loop carries from one oversampled sample to the next and
    from chunk to chunk: the delay lines, the saturators and the filters with
    their memories, the glides, ramps and fades, the control counter and the
    ring that holds the input back. A plain value, worked on in place: by the
    loops EchoLoop compiles, and by any other loop given it through
    EchoLoop::Runner (the tests keep one written sample by sample), so that a
    chunk run by either continues where the last one left off.

    The control step and the set-up of the saturators and filters live here
    too, as every loop over the state needs them. A set-up is skipped when
    what it is made from has not changed since the last one, so that a chunk
    of unchanged controls costs no exponentials or tangents however short it
    is. Audio thread; never allocates.
*/
struct EchoLoopState
{
    /** The warmth and filter glides step once per this many oversampled samples. */
    static constexpr int controlInterval = 32;

    /** The loop's filters keep their cut-offs below this fraction of the
        oversampled rate: at half of it the filters' pre-warping diverges, and
        beyond it turns negative. Only host rates below about 20 kHz ever
        reach the limit (the tone's 18 kHz at 16 kHz, for instance). */
    static constexpr float maxCutoffRatio = 0.45f;

    /** Steps the warmth, tone and low-cut glides once, and sets up the
        saturators (for the given character) and the filters for where they
        now stand: the loops call it every controlInterval samples. */
    void controlUpdate (int character) noexcept;

    /** Sets both saturators up for an amount and a character, unless they
        are already. */
    void configureSaturators (float amount, int character) noexcept;

    /** Sets the tone filter's step up for the tone and its limit as they
        stand, unless it already is. */
    void setToneCutoff() noexcept;

    /** Sets the low cut's step up for the low cut as it stands, unless it
        already is. */
    void setLowCutCutoff() noexcept;

    /** Makes the next set-up of the saturators and of each filter run,
        whatever it is asked for: after a change of the rate, which they
        depend on. */
    void forgetSetUp() noexcept;

    std::array<DelayLine, 2> delayLines;
    std::array<Warmth, 2> wetWarmth;
    std::array<Warmth, 2> wetWarmthOld;
    float wetFade = 0.0f;
    float fadeStep = 0.001f;
    float pingPongAmount = 0.0f;
    bool pingPongWanted = false;
    float bbdWobbleBoost = 0.0f;
    float boostTarget = 0.0f;
    std::array<WobbleSource, 2> wobbleSources;
    juce::dsp::StateVariableTPTFilter<float> toneFilter;
    juce::dsp::StateVariableTPTFilter<float> lowCutFilter;
    // The two filters own cutoff and resonance; the loop runs their step
    // itself, with these coefficients and per-channel memories.
    TptFilterStep toneStep;
    TptFilterStep lowCutStep;
    std::array<float, 2> toneMemory1 {}, toneMemory2 {};
    std::array<float, 2> lowCutMemory1 {}, lowCutMemory2 {};
    OnePoleSmoother warmthGlide;
    OnePoleSmoother toneGlide;
    OnePoleSmoother lowCutGlide;
    OnePoleSmoother bbdLimitGlide;
    int controlCounter = 0;
    float delaySmoothed = 0.0f;
    float delayTarget = 0.0f;
    float delayCoef = 0.0f;
    float delayMs = 375.0f;
    float oversampledRate = 96000.0f;
    float latencyOffset = 0.0f;
    /** The whole oversampled samples of -latencyOffset: the loop's input waits
        this long on its way in, so that the difference is made up once and not
        on every trip round the loop. The delay length keeps the fraction. */
    int loopInputDelay = 0;
    /** The input of each channel on its way in: a power-of-two ring with one
        write position for both. */
    std::array<std::vector<float>, 2> loopInputRings;
    int loopInputMask = 0;
    int loopInputWrite = 0;
    bool snapDelay = true;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wobbleSmoothed;
    int numChannels = 2;

    // What the saturators (amount, character) and the filters' steps
    // (cut-offs) are set up for.
    SetUpFor<float, int> saturatorsSetUp;
    SetUpFor<float> toneSetUp;
    SetUpFor<float> lowCutSetUp;
};

} // namespace kasmo
