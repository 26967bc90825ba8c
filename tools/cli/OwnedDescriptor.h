#pragma once

#include <utility>

#include <unistd.h>

namespace kasmo::cli
{

/**
    A file descriptor that closes itself: on every path out of the scope that
    holds it, a thrown exception's among them.
*/
class OwnedDescriptor
{
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor (int descriptorToOwn) noexcept : descriptor (descriptorToOwn) {}
    ~OwnedDescriptor() { reset(); }

    OwnedDescriptor (OwnedDescriptor&& other) noexcept : descriptor (std::exchange (other.descriptor, -1)) {}

    OwnedDescriptor& operator= (OwnedDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            descriptor = std::exchange (other.descriptor, -1);
        }

        return *this;
    }

    OwnedDescriptor (const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator= (const OwnedDescriptor&) = delete;

    /** The descriptor, or -1 when there is none. */
    int get() const noexcept { return descriptor; }

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** Closes the descriptor now; returns close's result (0 when there was none). */
    int close() noexcept
    {
        const auto open = std::exchange (descriptor, -1);
        return open >= 0 ? ::close (open) : 0;
    }

    void reset() noexcept { close(); }

private:
    int descriptor = -1;
};

} // namespace kasmo::cli
