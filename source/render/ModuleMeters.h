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
    bool available = true;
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

// Reads the processor's published gain reductions and click count.
ModuleReadings readModuleMeters (const MarloProcessor& processor);
