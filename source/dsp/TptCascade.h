#pragma once

#include "Lanes.h"
#include "TptFilterStep.h"

#include <array>

namespace kasmo
{

/**
    Two filter steps in series, stepped together in one set of lanes: the
    first filter's low-pass output feeds the second filter's high-pass output
    (the echo loop's tone and low cut). Lanes 0 and 1 carry the first filter
    of both channels, lanes 2 and 3 the second, one sample behind: each step
    takes a new sample into the first filter and the first filter's previous
    output into the second.

    Every lane does its own filter's TptFilterStep arithmetic in the same
    order, only with that filter's coefficients, so the outputs are bit for
    bit those of the two steps run one after the other. Stepping both filters
    with the same instructions halves the multiplies and adds, which is what
    bounds the echo loop's filter pass; the delay of one sample between them
    adds nothing to the chains the processor waits on.
    Audio thread; never allocates.
*/
struct TptCascade
{
    /** The memories of both filters (lanes as above), and the first
        filter's latest output, which the second has yet to take. */
    struct Memories
    {
        Lanes s1 {}, s2 {}, pending {};

        /** The two filters' memories of both channels, in their lanes. */
        static Memories of (const std::array<float, 2>& firstS1, const std::array<float, 2>& firstS2, const std::array<float, 2>& secondS1,
                            const std::array<float, 2>& secondS2) noexcept
        {
            return { Lanes { firstS1[0], firstS1[1], secondS1[0], secondS1[1] }, Lanes { firstS2[0], firstS2[1], secondS2[0], secondS2[1] }, Lanes {} };
        }

        /** Hands the memories back: the first channel's always, the
            second's when there are two. */
        void storeTo (std::array<float, 2>& firstS1, std::array<float, 2>& firstS2, std::array<float, 2>& secondS1, std::array<float, 2>& secondS2,
                      bool bothChannels) const noexcept
        {
            for (size_t ch = 0; ch < (bothChannels ? 2u : 1u); ++ch)
            {
                firstS1[ch] = s1[ch];
                firstS2[ch] = s2[ch];
                secondS1[ch] = s1[ch + 2];
                secondS2[ch] = s2[ch + 2];
            }
        }
    };

    Lanes outIn, outS1, outS2;
    Lanes s1In, s1S1, s1S2;
    Lanes s2In, s2S1, s2S2;

    /** The first filter's low-pass and the second's high-pass. */
    static TptCascade of (const TptFilterStep& first, const TptFilterStep& second) noexcept
    {
        const auto both = [] (float a, float b) { return Lanes { a, a, b, b }; };
        TptCascade c;
        c.outIn = both (first.lowIn, second.highIn);
        c.outS1 = both (first.lowS1, second.highS1);
        c.outS2 = both (first.lowS2, second.highS2);
        c.s1In = both (first.s1In, second.s1In);
        c.s1S1 = both (first.s1S1, second.s1S1);
        c.s1S2 = both (first.s1S2, second.s1S2);
        c.s2In = both (first.s2In, second.s2In);
        c.s2S1 = both (first.s2S1, second.s2S1);
        c.s2S2 = both (first.s2S2, second.s2S2);
        return c;
    }

    /** The first sample of a run (lanes 0 and 1): only the first filter
        steps. */
    KASMO_INLINE void start (Memories& m, Lanes in) const noexcept
    {
        const auto s1 = m.s1, s2 = m.s2;
        m.pending = step (m, in);
        m.s1 = lanes::lowerOfUpperOf (m.s1, s1);
        m.s2 = lanes::lowerOfUpperOf (m.s2, s2);
    }

    /** The next sample of the run; returns the whole cascade's output for
        the sample before it, in lanes 0 and 1. */
    KASMO_INLINE Lanes next (Memories& m, Lanes in) const noexcept
    {
        const auto out = step (m, lanes::lowerHalves (in, m.pending));
        m.pending = out;
        return lanes::upperHalf (out);
    }

    /** Ends the run: only the second filter steps; returns the cascade's
        output for the run's last sample, in lanes 0 and 1. */
    KASMO_INLINE Lanes finish (Memories& m) const noexcept
    {
        const auto s1 = m.s1, s2 = m.s2;
        const auto out = step (m, lanes::lowerHalves (m.pending, m.pending));
        m.s1 = lanes::lowerOfUpperOf (s1, m.s1);
        m.s2 = lanes::lowerOfUpperOf (s2, m.s2);
        return lanes::upperHalf (out);
    }

private:
    /** TptFilterStep::step() lane by lane, with each lane's own coefficients. */
    KASMO_INLINE Lanes step (Memories& m, Lanes in) const noexcept
    {
        const auto out = outIn * in + outS1 * m.s1 + outS2 * m.s2;
        const auto next1 = m.s1 + (s1S1 * m.s1 + s1S2 * m.s2 + s1In * in);
        const auto next2 = m.s2 + (s2S1 * m.s1 + s2S2 * m.s2 + s2In * in);
        m.s1 = next1;
        m.s2 = next2;
        return out;
    }
};

} // namespace kasmo
