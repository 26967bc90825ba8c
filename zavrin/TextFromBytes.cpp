#include "zavrin/TextFromBytes.h"

#include <cstring>
#include <limits>

namespace zavrin
{

juce::String textFromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size >= static_cast<size_t> (std::numeric_limits<int>::max()))
        return {};

    // The decoder may look at the byte after the text: a copy ends in a zero
    // that it finds there, as it would at the end of a string.
    juce::HeapBlock<char> copy (size + 1);
    std::memcpy (copy.get(), data, size);
    copy[size] = 0;

    return juce::String::createStringFromData (copy.get(), static_cast<int> (size));
}

} // namespace zavrin
