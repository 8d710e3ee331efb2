#include "BenchSupport.h"

#include <array>
#include <memory>

// What switched-off modules cost: the default chain, every module off, master off and
// master on, run block by block in turn on the same voice-like programme, so the ratios
// come from one run on the same machine load.
namespace
{
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

void switchEveryModuleOff (MarloProcessor& processor)
{
    for (auto* id : { "declickOn", "denoiseOn", "eqOn", "auto", "gateOn", "deessOn", "outputOn" })
        bench::setParameter (processor, id, 0.0f);
}

struct Contender
{
    std::unique_ptr<MarloProcessor> processor = std::make_unique<MarloProcessor>();
    double seconds = 0.0;
};
} // namespace

static void BM_IdleModuleCost (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // 0: default settings, 1: every module off, 2: default with master off.
    std::array<Contender, 3> chains;
    for (auto& c : chains)
        c.processor->prepareToPlay (kRate, kBlock);
    switchEveryModuleOff (*chains[1].processor);
    bench::setParameter (*chains[2].processor, "masterActive", 0.0f);

    const auto programme = bench::makeVoiceProgramme (kRate, 10.0);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    int position = 0;
    // Let every switch-off crossfade finish before timing.
    for (int i = 0; i < 200; ++i)
        for (auto& c : chains)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, programme, ch, (i * kBlock) % (programme.getNumSamples() - kBlock), kBlock);
            c.processor->processBlock (buffer, midi);
        }

    for (auto _ : state)
    {
        for (auto& c : chains)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, programme, ch, position, kBlock);
            const auto t0 = bench::threadCpuSeconds();
            c.processor->processBlock (buffer, midi);
            c.seconds += bench::threadCpuSeconds() - t0;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        position = position + 2 * kBlock > programme.getNumSamples() ? 0 : position + kBlock;
    }
    const auto frames = (double) state.iterations() * kBlock;
    state.counters["default_ns_per_stereo_sample"] = 1.0e9 * chains[0].seconds / frames;
    state.counters["all_off_ns_per_stereo_sample"] = 1.0e9 * chains[1].seconds / frames;
    state.counters["master_off_ns_per_stereo_sample"] = 1.0e9 * chains[2].seconds / frames;
    state.counters["all_off_over_default"] = chains[1].seconds / chains[0].seconds;
    state.counters["master_off_over_on"] = chains[2].seconds / chains[0].seconds;
}
BENCHMARK (BM_IdleModuleCost)->Unit (benchmark::kMillisecond)->MinTime (3.0);
