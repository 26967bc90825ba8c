#include "EchoLoopState.h"

namespace kasmo
{

void EchoLoopState::controlUpdate (int character) noexcept
{
    if (warmthGlide.step())
        configureSaturators (warmthGlide.current, character);

    const auto toneMoved = toneGlide.step();
    const auto limitMoved = bbdLimitGlide.step();
    if (toneMoved || limitMoved)
        setToneCutoff();

    if (lowCutGlide.step())
        setLowCutCutoff();
}

void EchoLoopState::configureSaturators (float amount, int character) noexcept
{
    for (auto& w : wetWarmth)
        w.configure (amount, character);
}

void EchoLoopState::setToneCutoff() noexcept
{
    toneFilter.setCutoffFrequency (juce::jmin (bbdLimitGlide.current, toneGlide.current, maxCutoffRatio * oversampledRate));
    toneStep = TptFilterStep::of (toneFilter, (double) oversampledRate);
}

void EchoLoopState::setLowCutCutoff() noexcept
{
    lowCutFilter.setCutoffFrequency (juce::jmin (lowCutGlide.current, maxCutoffRatio * oversampledRate));
    lowCutStep = TptFilterStep::of (lowCutFilter, (double) oversampledRate);
}

} // namespace kasmo
