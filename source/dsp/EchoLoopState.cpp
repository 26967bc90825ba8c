#include "EchoLoopState.h"

#include "SameBits.h"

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
    if (saturatorsSetUp && sameBits (amount, saturatorAmount) && character == saturatorCharacter)
        return;

    for (auto& w : wetWarmth)
        w.configure (amount, character);

    saturatorAmount = amount;
    saturatorCharacter = character;
    saturatorsSetUp = true;
}

void EchoLoopState::setToneCutoff() noexcept
{
    const auto cutoff = juce::jmin (bbdLimitGlide.current, toneGlide.current, maxCutoffRatio * oversampledRate);
    if (toneSetUp && sameBits (cutoff, toneCutoff))
        return;

    toneFilter.setCutoffFrequency (cutoff);
    toneStep = TptFilterStep::of (toneFilter, (double) oversampledRate);
    toneCutoff = cutoff;
    toneSetUp = true;
}

void EchoLoopState::setLowCutCutoff() noexcept
{
    const auto cutoff = juce::jmin (lowCutGlide.current, maxCutoffRatio * oversampledRate);
    if (lowCutSetUp && sameBits (cutoff, lowCutCutoff))
        return;

    lowCutFilter.setCutoffFrequency (cutoff);
    lowCutStep = TptFilterStep::of (lowCutFilter, (double) oversampledRate);
    lowCutCutoff = cutoff;
    lowCutSetUp = true;
}

void EchoLoopState::forgetSetUp() noexcept { saturatorsSetUp = toneSetUp = lowCutSetUp = false; }

} // namespace kasmo
