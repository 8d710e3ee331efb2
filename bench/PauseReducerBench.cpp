#include "dsp/PauseReducer.h"

#include "BenchCounters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// One second of stereo phrases and pauses: 300 ms of tone, 200 ms of -60 dBFS room tone,
// so the detector opens, holds, closes and the gain moves.
juce::AudioBuffer<float> phrasesAndPauses()
{
    const auto n = (int) kRate;
    juce::AudioBuffer<float> b (2, n);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> room (-0.001f, 0.001f);
    for (int i = 0; i < n; ++i)
    {
        const auto speaking = (i % 24000) < 14400;
        const auto v = speaking ? 0.1f * (float) std::sin (2.0 * std::numbers::pi * 180.0 * i / kRate) : room (random);
        b.setSample (0, i, v);
        b.setSample (1, i, v + room (random));
    }
    return b;
}
} // namespace

// Pause reducer at 48 kHz stereo in 512-sample blocks; the block copy is included.
static void runPauseReducer (benchmark::State& state, bool enabled)
{
    juce::ScopedNoDenormals noDenormals; // as in the chain
    PauseReducer p;
    p.setSettings ({ .enabled = enabled, .thresholdDb = -42.0f });
    p.prepare (kRate, 2);
    const auto source = phrasesAndPauses();
    juce::AudioBuffer<float> block (2, kBlock);
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, kBlock);
        position = position + 2 * kBlock > source.getNumSamples() ? 0 : position + kBlock;
        p.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    bench::setNsPerStereoSample (state, kBlock);
}

static void BM_PauseReducerStereo48k (benchmark::State& state) { runPauseReducer (state, true); }
BENCHMARK (BM_PauseReducerStereo48k);

// The same switched off and faded out: the output is the delayed input, the gate runs on.
static void BM_PauseReducerOffStereo48k (benchmark::State& state) { runPauseReducer (state, false); }
BENCHMARK (BM_PauseReducerOffStereo48k);
