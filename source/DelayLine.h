#pragma once

#include "FastMath.h"

#include <cmath>
#include <vector>

namespace kasmo
{

/**
    A power-of-two ring of samples read with 4-point Hermite (Catmull-Rom)
    interpolation. One per channel of the echo loop, running at the
    oversampled rate.

    prepare() allocates and must be called from prepareToPlay only; write()
    and read() run on the audio thread and never allocate.
*/
class DelayLine
{
public:
    /** Longest delay the ring must hold, in milliseconds: the longest delay
        time plus room for the wobble and the oversamplers' latency offset. */
    static constexpr float capacityMs = 2060.0f;
    static constexpr int spareSamples = 7;

    /** Sizes the ring for the given rate and clears it. */
    void prepare (float sampleRate);

    /** A view of the ring with its write position held by value: a loop can
        keep it in registers for a whole chunk and hand it back with commit().
        write() and read() are those of the line itself. */
    struct Cursor
    {
        float* buffer;
        int mask;
        int writeIndex;

        /** Stores one sample. */
        KASMO_INLINE void write (float y) noexcept
        {
            buffer[(size_t) writeIndex] = y;
            writeIndex = (writeIndex + 1) & mask;
        }

        /** The ring read delay samples before the sample written last; delay >= 2,
            so the slot about to be written is never read. */
        KASMO_INLINE float read (float delay) const noexcept
        {
            const auto pos = (float) (writeIndex - 1) - delay;
            auto i = (int) pos;
            i -= pos < (float) i ? 1 : 0; // floor, also for positions before the ring's start
            const auto f = pos - (float) i;

            const auto* b = buffer;
            const auto p0 = b[(i - 1) & mask];
            const auto p1 = b[i & mask];
            const auto p2 = b[(i + 1) & mask];
            const auto p3 = b[(i + 2) & mask];

            const auto k1 = 0.5f * (p2 - p0);
            const auto k2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
            const auto k3 = 0.5f * (p3 - p0) + 1.5f * (p1 - p2);
            return ((k3 * f + k2) * f + k1) * f + p1;
        }
    };

    /** The cursor at the current write position. */
    Cursor cursor() noexcept { return { buffer.data(), mask, writeIndex }; }

    /** Takes over the write position a cursor has reached. */
    void commit (const Cursor& c) noexcept { writeIndex = c.writeIndex; }

    /** Stores one sample. */
    KASMO_INLINE void write (float y) noexcept
    {
        auto c = cursor();
        c.write (y);
        commit (c);
    }

    /** The ring read delay samples before the sample written last; delay >= 2,
        so the slot about to be written is never read. */
    KASMO_INLINE float read (float delay) const noexcept
    {
        // The cursor only reads here.
        return Cursor { const_cast<float*> (buffer.data()), mask, writeIndex }.read (delay);
    }

    int getSize() const noexcept { return size; }
    int getWriteIndex() const noexcept { return writeIndex; }

private:
    std::vector<float> buffer;
    int size = 0;
    int mask = 0;
    int writeIndex = 0;
};

} // namespace kasmo
