/*
 * Times both equaliser stages run one after the other on the same buffer, with settings applied
 * before prepare and the noise filled in ahead of the timed loop.
 */
#include "dsp/VoiceEQ.h"

#include "BenchCounters.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

// Both EQ stages, all four bands on, 48 kHz stereo in 512-sample blocks.
static void BM_VoiceEqAllBandsStereo48k (benchmark::State& state)
{
    constexpr int block = 512;
    VoiceEQ eq;
    eq.setSettings ({ .deMudOn = true, .presenceOn = true, .airOn = true });
    eq.prepare (48000.0, 2);
    juce::AudioBuffer<float> buffer (2, block);
    // Fixed seed for repeatable input; the samples stay within ±0.05.
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f));

    for (auto _ : state)
    {
        eq.processStage1 (buffer);
        eq.processStage2 (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::setNsPerStereoSample (state, block);
}
BENCHMARK (BM_VoiceEqAllBandsStereo48k);
