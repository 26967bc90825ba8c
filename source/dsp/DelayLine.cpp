#include "DelayLine.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace kasmo
{

void DelayLine::prepare (float sampleRate)
{
    // A power of two above the longest delay and the spare samples, so that
    // positions wrap with a mask.
    const auto needed = (int) std::ceil (sampleRate * capacityMs / 1000.0f) + spareSamples;
    size = juce::nextPowerOfTwo (needed + 1);

    buffer.assign ((size_t) (size + guardSamples), 0.0f);
    mask = size - 1;
    writeIndex = 0;
}

void DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

float DelayLine::peakOfLast (int count) const noexcept
{
    auto peak = 0.0f;

    const auto last = std::clamp (count, 0, size);

    for (int back = 1; back <= last; ++back)
        peak = std::max (peak, std::abs (buffer[(size_t) ((writeIndex - back) & mask)]));

    return peak;
}

} // namespace kasmo
