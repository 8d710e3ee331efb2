#include "dsp/DeClicker.h"

#include "BenchCounters.h"

#include <benchmark/benchmark.h>

#include <cmath>

// De-clicker alone at 48 kHz stereo in 512-sample blocks, on a voice-like tone in hiss with a
// click every 100 ms. Each channel runs a forward and an inverse 128-point FFT every 32 samples.
static void BM_DeClickerStereo48k (benchmark::State& state)
{
    constexpr int block = 512;
    constexpr double rate = 48000.0;
    DeClicker declicker;
    declicker.prepare (rate, 2);

    // One second of input, replayed block by block.
    juce::AudioBuffer<float> source (2, 48000);
    juce::Random random (1);
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        auto v = 0.1f * (float) std::sin (0.0575 * i) + 0.003f * (random.nextFloat() - 0.5f);
        if (i % 4800 == 100)
            v += 0.3f;
        source.setSample (0, i, v);
        source.setSample (1, i, v);
    }
    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, position, block);
        position = (position + block) % (source.getNumSamples() - block);
        state.ResumeTiming();
        declicker.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::setNsPerStereoSample (state, block);
}
BENCHMARK (BM_DeClickerStereo48k)->Unit (benchmark::kMicrosecond);
