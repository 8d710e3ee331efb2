#include "dsp/DeEsser.h"

#include "BenchCounters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// One second of stereo voice-like material: a vowel tone with bursts of hiss,
// so the side chain spends time both idle and cutting.
juce::AudioBuffer<float> voiceWithSibilance()
{
    const auto n = (int) kRate;
    juce::AudioBuffer<float> b (2, n);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> hiss (-0.08f, 0.08f);
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / kRate;
        auto v = 0.1f * (float) (std::sin (2.0 * std::numbers::pi * 150.0 * t) + 0.5 * std::sin (2.0 * std::numbers::pi * 450.0 * t));
        if ((i / 4800) % 3 == 2)
            v = hiss (random);
        b.setSample (0, i, v);
        b.setSample (1, i, 0.9f * v);
    }
    return b;
}
} // namespace

// De-esser at 48 kHz stereo in 512-sample blocks; the block copy is included.
static void BM_DeEsserStereo48k (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals; // as in the chain
    DeEsser d;
    d.setSettings ({ .enabled = true, .freqHz = 6500.0f, .amount = 0.6f, .width = 0.65f });
    d.prepare (kRate, 2);
    const auto source = voiceWithSibilance();
    juce::AudioBuffer<float> block (2, kBlock);
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, kBlock);
        position = position + 2 * kBlock > source.getNumSamples() ? 0 : position + kBlock;
        d.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    bench::setNsPerStereoSample (state, kBlock);
}
BENCHMARK (BM_DeEsserStereo48k);
