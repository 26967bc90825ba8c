#pragma once

#include "SameBits.h"

#include <tuple>
#include <type_traits>

namespace kasmo
{

/**
    What a costly set-up (coefficients from exponentials, gains from powers)
    was last made for, so that it runs again only when that changes: the
    set-ups are pure functions of their key, and the same key in gives the
    same results bit for bit.

    Floats count as the same when they are the same bits (== would take 0
    for -0, and no NaN for itself); other keys compare with ==. Until the
    first set-up, and after forget(), every key counts as a change.
    Audio thread; never allocates.
*/
template <typename... Key>
class SetUpFor
{
public:
    /** Whether the set-up must run for this key: true if it differs from
        the last one, which it then replaces. The caller runs the set-up
        whenever this says so. */
    bool changedTo (Key... key) noexcept
    {
        const std::tuple<Key...> asked { key... };
        if (known && same (asked, last, std::index_sequence_for<Key...> {}))
            return false;

        last = asked;
        known = true;
        return true;
    }

    /** Makes the next changedTo() true whatever it is asked: after a change
        that the key does not show (a new sample rate, say). */
    void forget() noexcept { known = false; }

private:
    template <typename T>
    static bool sameKey (const T& a, const T& b) noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            return sameBits (a, b);
        else
            return a == b;
    }

    template <std::size_t... index>
    static bool same (const std::tuple<Key...>& a, const std::tuple<Key...>& b, std::index_sequence<index...>) noexcept
    {
        return (sameKey (std::get<index> (a), std::get<index> (b)) && ...);
    }

    std::tuple<Key...> last {};
    bool known = false;
};

} // namespace kasmo
