#include "BenchSupport.h"

#include <malloc.h>

#include <memory>

// Cost of one more instance: time to construct and prepare it (48 kHz, 512-sample
// blocks), its object size and the heap it holds after prepare (glibc's count of
// bytes in use, before and after; JUCE's parameter tree and every DSP buffer).
static void BM_InstanceConstructAndPrepare (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    double heapBytes = 0.0;
    bool measured = false;
    for (auto _ : state)
    {
        const auto before = mallinfo2();
        auto processor = std::make_unique<MarloProcessor>();
        processor->prepareToPlay (48000.0, 512);
        const auto after = mallinfo2();
        if (! measured)
        {
            heapBytes = (double) (after.uordblks + after.hblkhd) - (double) (before.uordblks + before.hblkhd);
            measured = true;
        }
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
    state.counters["sizeof_bytes"] = (double) sizeof (MarloProcessor);
    state.counters["heap_bytes_after_prepare"] = heapBytes;
    state.counters["total_kib"] = (heapBytes + (double) sizeof (MarloProcessor)) / 1024.0;
}
BENCHMARK (BM_InstanceConstructAndPrepare)->Unit (benchmark::kMillisecond);
