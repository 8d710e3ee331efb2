#include "dsp/Compressor.h"

#include "BenchCounters.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Compressor alone at 48 kHz stereo in 512-sample blocks, on a voice-like signal that
// spends time both below and above the knee. Reports ns per stereo sample.
static void BM_CompressorStereo48k (benchmark::State& state)
{
    constexpr int block = 512;
    constexpr double rate = 48000.0;
    Compressor comp;
    comp.prepare (rate, 2);
    Compressor::Settings settings;
    settings.thresholdDb = -20.0f;
    settings.ratio = 3.0f;
    settings.makeupDb = 2.0f;
    comp.setSettings (settings);

    // Two seconds of a 220 Hz tone under a slow 3 Hz swell from -40 to -6 dBFS, slightly different per channel.
    constexpr int length = 2 * (int) rate;
    juce::AudioBuffer<float> source (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto envelope = std::pow (10.0, (-23.0 + 17.0 * std::sin (2.0 * 3.14159265 * 3.0 * i / rate)) / 20.0);
        const auto tone = std::sin (2.0 * 3.14159265 * 220.0 * i / rate);
        source.setSample (0, i, (float) (envelope * tone));
        source.setSample (1, i, (float) (0.9 * envelope * tone));
    }

    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;
    for (auto _ : state)
    {
        // The 1024-float copy is a few percent of the block's work and keeps the signal fresh.
        buffer.copyFrom (0, 0, source, 0, position, block);
        buffer.copyFrom (1, 0, source, 1, position, block);
        position = (position + block) % (length - block);
        comp.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::setNsPerStereoSample (state, block);
}
BENCHMARK (BM_CompressorStereo48k);
