#include "dsp/SignalGuard.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// Both tests read a sample's magnitude bits as an integer: a float's magnitude orders like
// those bits, infinity comes above every finite value and NaN above infinity, so one
// comparison per sample decides, without branches, and the loops vectorise.
namespace
{
constexpr uint32_t kMagnitudeBits = 0x7fffffffu;
constexpr uint32_t kInfinityBits = 0x7f800000u;
const uint32_t kMaxMagnitudeBits = std::bit_cast<uint32_t> (SignalGuard::kMaxMagnitude);

uint32_t magnitudeBits (float v) noexcept { return std::bit_cast<uint32_t> (v) & kMagnitudeBits; }
} // namespace

bool SignalGuard::sanitize (juce::AudioBuffer<float>& buffer) noexcept
{
    uint32_t changed = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);
        const auto n = buffer.getNumSamples();
        for (int i = 0; i < n; ++i)
        {
            const auto bad = (uint32_t) (magnitudeBits (x[i]) > kMaxMagnitudeBits);
            x[i] = bad != 0 ? 0.0f : x[i];
            changed |= bad;
        }
    }
    return changed != 0;
}

bool SignalGuard::isFinite (const juce::AudioBuffer<float>& buffer) noexcept
{
    uint32_t largest = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* x = buffer.getReadPointer (c);
        const auto n = buffer.getNumSamples();
        for (int i = 0; i < n; ++i)
            largest = std::max (largest, magnitudeBits (x[i]));
    }
    return largest < kInfinityBits;
}
