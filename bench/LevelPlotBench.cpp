// The level plot's drawing, alone and on several threads at once as -j draws it: all
// text goes through one lock, so this shows what that lock costs a batch.
#include "render/LevelPlot.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A speech-like trace: syllables and pauses, a few overs.
LevelTrace speechTrace (float gain)
{
    LevelTrace t;
    const auto n = (size_t) LevelTrace::kColumns;
    t.maxSample.resize (n);
    t.minSample.resize (n);
    t.shortTermLufs.resize (n);
    t.truePeakDb.resize (n);
    for (size_t c = 0; c < n; ++c)
    {
        const auto speaking = (c / 60) % 4 != 3;
        const auto a = speaking ? gain * (0.3f + 0.6f * std::abs (std::sin ((float) c * 0.37f))) : 0.002f;
        t.maxSample[c] = a;
        t.minSample[c] = -0.9f * a;
        t.shortTermLufs[c] = speaking ? -18.0f + 3.0f * std::sin ((float) c * 0.01f) : -40.0f;
        t.truePeakDb[c] = c % 97 == 0 ? -0.5f : -6.0f;
    }
    return t;
}

// Items: plots drawn (PNG encoding included, file writing not), across all threads.
void BM_LevelPlotDraw (benchmark::State& state)
{
    const LevelPlot plot { 1200, 600, 30.0, -16.0f, -1.0f };
    const auto input = speechTrace (0.5f), output = speechTrace (0.8f);
    for (auto _ : state)
    {
        const auto image = plot.draw (input, &output);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        benchmark::DoNotOptimize (png.getDataSize());
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_LevelPlotDraw)->Unit (benchmark::kMillisecond)->UseRealTime()->ThreadRange (1, 16);
} // namespace
