/*
 * Copies floats to bytes and back by bit pattern, so values, NaN included, survive a round trip
 * unchanged on either byte order.
 */
#include "processor/ProfileBytes.h"

#include <cstring>

namespace ProfileBytes
{
juce::MemoryBlock toLittleEndian (const std::vector<float>& values)
{
    juce::MemoryBlock block (values.size() * sizeof (float));
    auto* bytes = static_cast<char*> (block.getData());
    for (size_t i = 0; i < values.size(); ++i)
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &values[i], sizeof (float));
        // 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (bytes + 4 * i, &bits, sizeof (bits));
    }
    return block;
}

std::vector<float> fromLittleEndian (const juce::MemoryBlock& block)
{
    // The division rounds down: 10 bytes give two floats and the last two bytes are ignored.
    std::vector<float> values (block.getSize() / sizeof (float));
    const auto* bytes = static_cast<const char*> (block.getData());
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes + 4 * i);
        std::memcpy (&values[i], &bits, sizeof (float));
    }
    return values;
}
} // namespace ProfileBytes
