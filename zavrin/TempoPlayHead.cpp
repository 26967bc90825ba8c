/*
 * Hands a tempo between threads through one atomic, which holds a usable value from construction
 * on.
 */
#include "TempoPlayHead.h"

#include "Tempo.h"

namespace zavrin
{

// Stops the build where an atomic double would need a lock.
static_assert (std::atomic<double>::is_always_lock_free);

TempoPlayHead::TempoPlayHead (double initialBpm) noexcept
    : bpm (Tempo::isUsable (initialBpm) ? initialBpm : fallbackBpm)
{
}

void TempoPlayHead::setBpm (double newBpm) noexcept
{
    if (Tempo::isUsable (newBpm))
        bpm.store (newBpm);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TempoPlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm.load());
    return info;
}

} // namespace zavrin
