#pragma once

#include "Batch.h"
#include "Inline.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kasmo
{

/**
    A power-of-two ring of samples read with 4-point Hermite (Catmull-Rom)
    interpolation. One per channel of the echo loop, running at the
    oversampled rate.

    Behind the ring the buffer keeps a copy of its first samples, so that the
    points of a batch of reads always lie side by side in memory, where a few
    vector loads fetch them (readBatch).

    prepare() allocates and must be called from prepareToPlay only. On the
    audio thread the echo loop writes runs of samples through a Cursor and
    reads with readBatch(). write() and read() are their
    plain one-sample forms: the reference those are tested against, and what
    the tests' sample-by-sample loop is built on. None of them allocates.
*/
class DelayLine
{
public:
    /** Longest delay the ring must hold, in milliseconds: the longest delay
        time plus room for the wobble and the oversamplers' latency offset. */
    static constexpr float capacityMs = 2060.0f;
    static constexpr int spareSamples = 7;

    /** Samples mirrored behind the end of the ring: the widest batch of
        readBatch() and the interpolation's neighbours. */
    static constexpr int guardSamples = widestBatch + 4;

    /** Sizes the ring for the given rate and clears it. Allocates. */
    void prepare (float sampleRate);

    /** Silence in every slot, the write position at the start. */
    void clear() noexcept;

    /** A view of the ring with its write position held by value: a loop can
        keep it in registers for a whole chunk and hand it back with commit().
        write() and read() are those of the line itself. */
    struct Cursor
    {
        float* buffer;
        int mask;
        int writeIndex;

        /** Stores one sample; one of the first slots goes to its mirror
            behind the ring as well (without a branch: other slots are simply
            written twice). */
        KASMO_INLINE void write (float y) noexcept
        {
            const auto mirror = writeIndex + ((mask + 1) & -static_cast<int> (writeIndex < guardSamples));
            buffer[(size_t) writeIndex] = y;
            buffer[(size_t) mirror] = y;
            writeIndex = (writeIndex + 1) & mask;
        }

        /** Stores a run of samples but leaves the mirrored slots behind the
            ring as they are: a loop that writes this way calls updateGuard()
            before anything is read again with readBatch(). */
        KASMO_INLINE void writeRun (const float* samples, int count) noexcept
        {
            const auto first = count < mask + 1 - writeIndex ? count : mask + 1 - writeIndex;
            batch::copyFloats (buffer + writeIndex, samples, first);
            batch::copyFloats (buffer, samples + first, count - first);
            writeIndex = (writeIndex + count) & mask;
        }

        /** Copies the first slots of the ring to their mirrors. */
        KASMO_INLINE void updateGuard() noexcept
        {
            for (int i = 0; i < guardSamples; ++i)
                buffer[(size_t) (mask + 1 + i)] = buffer[(size_t) i];
        }

        /** The ring read delay samples before the sample written last; delay >= 2,
            so the slot about to be written is never read.

            The plain one-sample read: the reference that readBatch() must
            equal bit for bit, not the read of the echo loop on the audio
            thread. */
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

            return interpolate (p0, p1, p2, p3, f);
        }
    };

    /** W consecutive samples' reads in one go, with the same interpolation
        as read(): lane j as the cursor will read at delay[j] once it has
        written ahead + j more samples. The caller makes sure that every
        sample read has been written by then.

        The four points of lane j lie j slots after lane 0's, give or take
        one while the delay moves by less than a slot over the batch (it
        moves by hundredths of a slot per sample unless it glides far):
        six loads of the ring, shifted by a slot each, then hold every
        lane's points, and each lane takes the loads its offset picks.
        Where a lane lies further off (the delay gliding fast, the write
        position wrapping within the batch), the lanes are read one by one. */
    template <int W>
    KASMO_INLINE static Batch<W> readBatch (const Cursor& c, int ahead, Batch<W> delay) noexcept
    {
        const auto written = (batch::countFromInt<W> (c.writeIndex + ahead) & c.mask) - 1;
        const auto pos = batch::toFloats<W> (written) - delay;
        auto whole = batch::truncated<W> (pos);
        whole += (BatchMask<W>) (pos < batch::toFloats<W> (whole)); // one less where truncation rounded up
        const auto wholeSlots = batch::toFloats<W> (whole);
        const auto fraction = pos - wholeSlots;

        // Each lane's offset from lane 0's points, beyond its own place in the batch.
        const auto offset = wholeSlots - wholeSlots[0] - batch::countFrom<W> (0.0f);
        if (batch::largestOf<W> (lanes::abs (offset)) > 1.0f)
        {
            // Through memory: the vectors must not cross into a function
            // compiled for another instruction set.
            constexpr auto lanesInBatch = static_cast<std::size_t> (W);
            std::int32_t wholes[lanesInBatch];
            float fractions[lanesInBatch], results[lanesInBatch];
            std::memcpy (wholes, &whole, sizeof (wholes));
            std::memcpy (fractions, &fraction, sizeof (fractions));
            readLaneByLane (c, wholes, fractions, results, W);
            return batch::load<W> (results);
        }

        // Row r holds, in lane j, the slot r - 1 places after lane 0's first
        // point, plus j; the guard behind the ring keeps the rows whole.
        const auto* first = c.buffer + ((whole[0] - 2) & c.mask);
        Batch<W> rows[6];
        for (int r = 0; r < 6; ++r)
            rows[r] = batch::load<W> (first + r);

        const auto before = offset<-0.5f, after = offset> 0.5f;
        const auto point = [&] (int j) KASMO_INLINE_LAMBDA { return lanes::select (before, rows[j], lanes::select (after, rows[j + 2], rows[j + 1])); };
        return interpolate (point (0), point (1), point (2), point (3), fraction);
    }

    /** The cursor at the current write position. */
    Cursor cursor() noexcept { return { buffer.data(), mask, writeIndex }; }

    /** Takes over the write position a cursor has reached. */
    void commit (const Cursor& c) noexcept { writeIndex = c.writeIndex; }

    /** Stores one sample, mirror included: the plain form of a write, for
        the tests and their reference loop. */
    KASMO_INLINE void write (float y) noexcept
    {
        auto c = cursor();
        c.write (y);
        commit (c);
    }

    /** The ring read delay samples before the sample written last; delay >= 2,
        so the slot about to be written is never read. The reference read
        (see Cursor::read()), for the tests. */
    KASMO_INLINE float read (float delay) const noexcept
    {
        // The cursor only reads here.
        return Cursor { const_cast<float*> (buffer.data()), mask, writeIndex }.read (delay);
    }

    /** The largest magnitude among the last count samples written (the
        whole ring at most): all that a read up to count samples back can
        still reach. Loops over the samples: not for the audio thread. */
    float peakOfLast (int count) const noexcept;

    int getSize() const noexcept { return size; }
    int getWriteIndex() const noexcept { return writeIndex; }

private:
    /** readBatch() one lane at a time, from the lanes' slots and fractions. */
    static void readLaneByLane (const Cursor& c, const std::int32_t* whole, const float* fraction, float* results, int count) noexcept
    {
        // Wrapped as the ring wraps, in unsigned arithmetic, so that no slot,
        // however far below zero, overflows.
        const auto mask = static_cast<std::uint32_t> (c.mask);

        for (int j = 0; j < count; ++j)
        {
            const auto* p = c.buffer + ((static_cast<std::uint32_t> (whole[j]) - 1u) & mask);
            results[j] = interpolate (p[0], p[1], p[2], p[3], fraction[j]);
        }
    }

    /** The Catmull-Rom curve through four points at a fraction, for a float or lane by lane. */
    template <typename T>
    KASMO_INLINE static T interpolate (T p0, T p1, T p2, T p3, T f) noexcept
    {
        const auto k1 = 0.5f * (p2 - p0);
        const auto k2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const auto k3 = 0.5f * (p3 - p0) + 1.5f * (p1 - p2);
        return ((k3 * f + k2) * f + k1) * f + p1;
    }

    std::vector<float> buffer;
    int size = 0;
    int mask = 0;
    int writeIndex = 0;
};

} // namespace kasmo
