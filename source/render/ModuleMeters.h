#pragma once

#include "processor/PluginProcessor.h"

#include <array>
#include <atomic>

// The chain's published gain reductions and click count, read after each rendered block.
struct ModuleReadings
{
    // Order of `ModuleStatistics::kNames`.
    std::array<float, 5> reductionDb {};
    int clicksRemoved = 0;
    bool available = false; // false while the processor publishes none of them
};

// Mean and maximum gain reduction per module over a render, weighted by block length.
class ModuleStatistics
{
public:
    static constexpr std::array<const char*, 5> kNames { "compressor", "pause", "denoise", "deess", "limiter" };

    void add (const ModuleReadings& readings, int numSamples);

    double meanDb (size_t module) const { return samples > 0 ? sumDb[module] / (double) samples : 0.0; }
    float maxDb (size_t module) const { return maxReductionDb[module]; }
    int clicksRemoved() const { return clicks; }
    bool available() const { return anyAvailable; }

private:
    std::array<double, 5> sumDb {};
    std::array<float, 5> maxReductionDb {};
    juce::int64 samples = 0;
    int clicks = 0;
    bool anyAvailable = false;
};

// Reads the processor's published values (relaxed atomics or plain members
// named as the editor's meters name them). Members the processor does not
// have yet read as unavailable, so this compiles against any stage of the chain.
ModuleReadings readModuleMeters (const MarloProcessor& processor);

namespace ModuleMeterDetail
{
template <typename T>
float loadValue (const T& value)
{
    if constexpr (requires { value.load (std::memory_order_relaxed); })
        return (float) value.load (std::memory_order_relaxed);
    else
        return (float) value;
}
} // namespace ModuleMeterDetail

// A template so that a member the processor lacks is a failed requirement, not a compile error.
template <typename P>
ModuleReadings readModuleMetersFrom (const P& p)
{
    using ModuleMeterDetail::loadValue;
    ModuleReadings r;
    auto take = [&r] (size_t index, float value)
    {
        r.reductionDb[index] = value;
        r.available = true;
    };
    if constexpr (requires { loadValue (p.grCompDb); })
        take (0, loadValue (p.grCompDb));
    if constexpr (requires { loadValue (p.grPauseDb); })
        take (1, loadValue (p.grPauseDb));
    if constexpr (requires { loadValue (p.grDenoiseDb); })
        take (2, loadValue (p.grDenoiseDb));
    if constexpr (requires { loadValue (p.grDeessDb); })
        take (3, loadValue (p.grDeessDb));
    if constexpr (requires { loadValue (p.grLimiterDb); })
        take (4, loadValue (p.grLimiterDb));
    if constexpr (requires { loadValue (p.clicksRemoved); })
    {
        r.clicksRemoved = (int) loadValue (p.clicksRemoved);
        r.available = true;
    }
    return r;
}
