#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <vector>

// Real-time headroom: the whole chain with every module on at 48 kHz stereo in
// 64-sample blocks, every block timed on its own. Reports the mean and the largest
// block time as a percentage of the block's duration (1.33 ms), both as wall time
// (what a host's deadline sees, but inflated when this machine is busy) and as the
// thread's CPU time (the work itself). The denoiser's frame falls on every eighth block.
// The largest block is one sample of a busy machine's preemptions; the 99th and 99.9th
// percentiles of the CPU times show the costliest blocks (those with the denoiser's
// frames) with less of that noise.
static void BM_RealtimeHeadroom64 (benchmark::State& state)
{
    constexpr int block = 64;
    constexpr double rate = 48000.0;
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    MarloProcessor processor;
    processor.prepareToPlay (rate, block);
    bench::switchEveryModuleOn (processor, block);
    const auto programme = bench::makeVoiceProgramme (rate, 10.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double wallSum = 0.0, wallMax = 0.0, cpuSum = 0.0, cpuMax = 0.0;
    int position = 0;
    std::vector<double> cpuTimes;
    cpuTimes.reserve ((size_t) state.max_iterations);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, programme, c, position, block);
        position = position + 2 * block > programme.getNumSamples() ? 0 : position + block;
        const auto c0 = bench::threadCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto w1 = std::chrono::steady_clock::now();
        const auto c1 = bench::threadCpuSeconds();
        const auto wall = std::chrono::duration<double> (w1 - w0).count();
        wallSum += wall;
        wallMax = std::max (wallMax, wall);
        cpuSum += c1 - c0;
        cpuMax = std::max (cpuMax, c1 - c0);
        cpuTimes.push_back (c1 - c0);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const auto blockSeconds = block / rate;
    const auto blocks = std::max<double> (1.0, (double) state.iterations());
    state.counters["wall_mean_pct"] = 100.0 * wallSum / blocks / blockSeconds;
    state.counters["wall_max_pct"] = 100.0 * wallMax / blockSeconds;
    state.counters["cpu_mean_pct"] = 100.0 * cpuSum / blocks / blockSeconds;
    state.counters["cpu_max_pct"] = 100.0 * cpuMax / blockSeconds;
    std::sort (cpuTimes.begin(), cpuTimes.end());
    const auto percentile = [&cpuTimes] (double p) { return cpuTimes.empty() ? 0.0 : cpuTimes[(size_t) (p * (double) (cpuTimes.size() - 1))]; };
    state.counters["cpu_p99_pct"] = 100.0 * percentile (0.99) / blockSeconds;
    state.counters["cpu_p999_pct"] = 100.0 * percentile (0.999) / blockSeconds;
}
// 30 s of audio.
BENCHMARK (BM_RealtimeHeadroom64)->Iterations (22500)->Unit (benchmark::kMicrosecond);
