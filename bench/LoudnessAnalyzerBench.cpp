/*
 * Measures the analyzer's own cost per stereo sample by feeding it the same prepared noise block
 * in each iteration.
 */
#include "dsp/LoudnessAnalyzer.h"

#include "BenchCounters.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

// One analyzer on 48 kHz stereo in 512-sample blocks (the chain runs three).
static void BM_LoudnessAnalyzerStereo48k (benchmark::State& state)
{
    constexpr int block = 512;
    LoudnessAnalyzer analyzer;
    analyzer.prepare (48000.0, 2);
    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (1);
    // Filled once before the loop, so noise generation is not timed; values stay within about 0.05
    // of zero.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f));

    for (auto _ : state)
    {
        analyzer.process (buffer);
        benchmark::DoNotOptimize (analyzer.getWeightedPower());
    }
    bench::setNsPerStereoSample (state, block);
}
BENCHMARK (BM_LoudnessAnalyzerStereo48k);
