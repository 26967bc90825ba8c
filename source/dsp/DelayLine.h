#pragma once

#include "Inline.h"
#include "Lanes.h"

#include <cmath>
#include <vector>

namespace kasmo
{

/**
    A power-of-two ring of samples read with 4-point Hermite (Catmull-Rom)
    interpolation. One per channel of the echo loop, running at the
    oversampled rate.

    Behind the ring the buffer keeps a copy of its first three samples, so
    that the four points of a read always lie side by side in memory and two
    lines can be read together with a few vector loads (readPair).

    prepare() allocates and must be called from prepareToPlay only. On the
    audio thread the echo loop writes with Cursor::writeInRun() and reads with
    readPair(), readPairTwice() and readFour(). write() and read() are their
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

    /** Samples mirrored behind the end of the ring. */
    static constexpr int guardSamples = 3;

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

        /** Stores one sample but leaves the mirrored slots behind the ring
            as they are: a loop that writes a run of samples this way calls
            updateGuard() before anything is read again with readPair(). */
        KASMO_INLINE void writeInRun (float y) noexcept
        {
            buffer[(size_t) writeIndex] = y;
            writeIndex = (writeIndex + 1) & mask;
        }

        /** Copies the first slots of the ring to their mirrors. */
        KASMO_INLINE void updateGuard() noexcept
        {
            for (int i = 0; i < guardSamples; ++i)
                buffer[(size_t) (mask + 1 + i)] = buffer[(size_t) i];
        }

        /** The ring read delay samples before the sample written last; delay >= 2,
            so the slot about to be written is never read.

            The plain one-sample read: the reference that readPair(),
            readPairTwice() and readFour() must equal bit for bit, not the
            read of the echo loop on the audio thread. */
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

    /** Two lines read at once, with the same interpolation as read(), as
        their cursors will read once they have written ahead more samples:
        lane 0 of the result is a read at the delay in lane 0, lane 1 is b
        read at the delay in lane 1 (lanes 2 and 3 carry no meaning). The
        caller must make sure that the samples read have been written. */
    KASMO_INLINE static Lanes readPair (const Cursor& a, const Cursor& b, int ahead, Lanes delay) noexcept
    {
        const auto written = ((LaneMask { a.writeIndex, b.writeIndex, 0, 0 } + ahead) & LaneMask { a.mask, b.mask, 0, 0 }) - 1;
        LaneMask whole;
        Lanes fraction;
        split (lanes::toFloats (written) - delay, whole, fraction);

        // p0 ... p3 of each line, side by side thanks to the mirrored slots.
        const auto rowA = lanes::load (a.buffer + ((whole[0] - 1) & a.mask));
        const auto rowB = lanes::load (b.buffer + ((whole[1] - 1) & b.mask));
        const auto front = lanes::interleaveLow (rowA, rowB);
        const auto back = lanes::interleaveHigh (rowA, rowB);
        return interpolate (front, lanes::upperHalf (front), back, lanes::upperHalf (back), fraction);
    }

    /** Two consecutive samples' reads of both lines in one go: lanes 0 and 1
        as readPair (a, b, ahead, delay), lanes 2 and 3 as what lanes 0 and 1
        of readPair (a, b, ahead + 1, nextDelay) would be. */
    KASMO_INLINE static Lanes readPairTwice (const Cursor& a, const Cursor& b, int ahead, Lanes delay, Lanes nextDelay) noexcept
    {
        const auto written = ((LaneMask { a.writeIndex, b.writeIndex, a.writeIndex + 1, b.writeIndex + 1 } + ahead)
                              & LaneMask { a.mask, b.mask, a.mask, b.mask })
                             - 1;
        return readLanes (a, b, a, b, written, lanes::lowerHalves (delay, nextDelay));
    }

    /** Four consecutive samples' reads of one line in one go: lane j as
        a.read (delay[j]) once the cursor has written ahead + j more samples,
        with the same interpolation. */
    KASMO_INLINE static Lanes readFour (const Cursor& a, int ahead, Lanes delay) noexcept
    {
        const auto written = ((LaneMask { 0, 1, 2, 3 } + (a.writeIndex + ahead)) & a.mask) - 1;
        return readLanes (a, a, a, a, written, delay);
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
    /** Splits read positions into whole slots (rounded down) and fractions. */
    KASMO_INLINE static void split (Lanes pos, LaneMask& whole, Lanes& fraction) noexcept
    {
        whole = lanes::truncated (pos);
        whole += (LaneMask) (pos < lanes::toFloats (whole)); // one less where truncation rounded up
        fraction = pos - lanes::toFloats (whole);
    }

    /** Four reads in lanes: lane j reads the line of cursor j at the
        position delay[j] before slot written[j]. */
    KASMO_INLINE static Lanes readLanes (const Cursor& c0, const Cursor& c1, const Cursor& c2, const Cursor& c3,
                                         LaneMask written, Lanes delay) noexcept
    {
        LaneMask whole;
        Lanes fraction;
        split (lanes::toFloats (written) - delay, whole, fraction);

        const auto row0 = lanes::load (c0.buffer + ((whole[0] - 1) & c0.mask));
        const auto row1 = lanes::load (c1.buffer + ((whole[1] - 1) & c1.mask));
        const auto row2 = lanes::load (c2.buffer + ((whole[2] - 1) & c2.mask));
        const auto row3 = lanes::load (c3.buffer + ((whole[3] - 1) & c3.mask));

        // The four rows of p0 ... p3 transposed, one point per vector.
        const auto front01 = lanes::interleaveLow (row0, row1);
        const auto front23 = lanes::interleaveLow (row2, row3);
        const auto back01 = lanes::interleaveHigh (row0, row1);
        const auto back23 = lanes::interleaveHigh (row2, row3);
        return interpolate (lanes::lowerHalves (front01, front23), lanes::upperHalves (front01, front23),
                            lanes::lowerHalves (back01, back23), lanes::upperHalves (back01, back23), fraction);
    }

    /** The Catmull-Rom curve through four points at a fraction, lane by lane. */
    KASMO_INLINE static Lanes interpolate (Lanes p0, Lanes p1, Lanes p2, Lanes p3, Lanes f) noexcept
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
