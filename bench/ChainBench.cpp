/*
 * Times the complete processor block by block in two setups: a steady tone on default settings,
 * and a looped voice programme with the modules switched on. Each bench prepares the processor
 * before the first block and refills one buffer per iteration, because processing works in place.
 * The iteration count then becomes the same two speed counters in both.
 */
#include "BenchSupport.h"

#include <cmath>

// Whole chain with its default settings at 48 kHz stereo in 512-sample blocks; reports audio seconds per CPU second.
static void BM_ProcessBlockStereo48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    constexpr int block = 512;
    constexpr double rate = 48000.0;
    MarloProcessor processor;
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (1);
    double phase = 0.0;

    for (auto _ : state)
    {
        // Synthesis stays off the clock; phase carries over between blocks, so the tone of about
        // 439 Hz has no jump at block edges.
        state.PauseTiming();
        for (int i = 0; i < block; ++i, phase += 0.0575)
        {
            const auto v = 0.1f * (float) std::sin (phase) + 0.003f * (random.nextFloat() - 0.5f);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        state.ResumeTiming();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::setNsPerStereoSample (state, block);
    // One iteration is 512 / 48000 s, about 10.67 ms of audio.
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlockStereo48k)->Unit (benchmark::kMicrosecond);

// Whole chain with every module on (a noise profile installed) on the voice-like programme.
static void BM_ProcessBlockEveryModuleStereo48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    constexpr int block = 512;
    constexpr double rate = 48000.0;
    MarloProcessor processor;
    processor.prepareToPlay (rate, block);
    bench::switchEveryModuleOn (processor, block);
    const auto programme = bench::makeVoiceProgramme (rate, 10.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        // This copy is inside the timed region.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, programme, c, position, block);
        // Wraps before a block would overrun: with 480000 samples the last start is 479232, and
        // the final 256 are never played.
        position = position + 2 * block > programme.getNumSamples() ? 0 : position + block;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::setNsPerStereoSample (state, block);
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlockEveryModuleStereo48k)->Unit (benchmark::kMicrosecond);
