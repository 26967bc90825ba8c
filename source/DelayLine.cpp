/*
 * Sizes and clears the echo ring; at 88200 Hz, 181699 needed samples give 262144, masked by
 * 262143.
 */
#include "DelayLine.h"

namespace kasmo
{

void DelayLine::prepare (float sampleRate)
{
    const auto needed = std::ceil (sampleRate * capacityMs / 1000.0f) + (float) spareSamples;

    size = 1;
    while ((float) size <= needed)
        size <<= 1;

    buffer.assign ((size_t) (size + guardSamples), 0.0f);
    mask = size - 1;
    writeIndex = 0;
}

} // namespace kasmo
