/*
 * Moves the loop's glides one step per control update and works out saturator and filter
 * coefficients again only when their inputs have changed.
 */
#include "EchoLoopState.h"

namespace kasmo
{

void EchoLoopState::controlUpdate (int character) noexcept
{
    if (warmthGlide.step())
        configureSaturators (warmthGlide.current, character);

    // Both glides step before the test, since calling them inside the || would skip the limit's
    // step whenever the tone moved.
    const auto toneMoved = toneGlide.step();
    const auto limitMoved = bbdLimitGlide.step();
    if (toneMoved || limitMoved)
        setToneCutoff();

    if (lowCutGlide.step())
        setLowCutCutoff();
}

void EchoLoopState::configureSaturators (float amount, int character) noexcept
{
    if (! saturatorsSetUp.changedTo (amount, character))
        return;

    for (auto& w : wetWarmth)
        w.configure (amount, character);
}

void EchoLoopState::setToneCutoff() noexcept
{
    // The lowest wins: with the limit at 6000 Hz, a tone gliding from 12000 to 9000 Hz changes
    // nothing here.
    const auto cutoff = juce::jmin (bbdLimitGlide.current, toneGlide.current, maxCutoffRatio * oversampledRate);
    if (! toneSetUp.changedTo (cutoff))
        return;

    toneFilter.setCutoffFrequency (cutoff);
    toneStep = TptFilterStep::of (toneFilter, (double) oversampledRate);
}

void EchoLoopState::setLowCutCutoff() noexcept
{
    const auto cutoff = juce::jmin (lowCutGlide.current, maxCutoffRatio * oversampledRate);
    if (! lowCutSetUp.changedTo (cutoff))
        return;

    lowCutFilter.setCutoffFrequency (cutoff);
    lowCutStep = TptFilterStep::of (lowCutFilter, (double) oversampledRate);
}

// The filter checks compare only cutoffs, so without this an unchanged cutoff would keep steps
// worked out for an old sample rate.
void EchoLoopState::forgetSetUp() noexcept
{
    saturatorsSetUp.forget();
    toneSetUp.forget();
    lowCutSetUp.forget();
}

} // namespace kasmo
