/*
 * Times the denoiser in three states that share one routine and differ only in their set-up.
 * Settings come first, then prepare, then either a profile is installed or a capture is started.
 * The timed loop copies prepared noise into a work buffer and processes it there, leaving the
 * source intact.
 */
#include "dsp/SpectralDenoiser.h"

#include "BenchCounters.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

namespace
{
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

enum class Mode
{
    idle,
    reducing,
    learning
};

// The denoiser alone on stereo 48 kHz noise in 512-sample blocks; reports ns per stereo sample.
void runDenoiser (benchmark::State& state, Mode mode)
{
    SpectralDenoiser d;
    // Only the reducing mode sets the first flag; idle and learning run with it false.
    d.setSettings ({ mode == Mode::reducing, 0.5f });
    d.prepare (kRate, 2);
    if (mode == Mode::reducing)
        d.installProfile (std::vector<float> ((size_t) SpectralDenoiser::fftSize, 1.0e-3f));
    if (mode == Mode::learning)
        d.startCapture();

    // Sixteen blocks of noise within ±0.005, made before the timing starts.
    juce::AudioBuffer<float> source (2, kBlock * 16), buffer (2, kBlock);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, 0.01f * (random.nextFloat() - 0.5f));

    int block = 0;
    for (auto _ : state)
    {
        // The mask cycles through the sixteen source blocks: pass 17 has block = 16, and 16 & 15 =
        // 0 starts over.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, kBlock * (block & 15), kBlock);
        ++block;
        d.process (buffer, 2);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    bench::setNsPerStereoSample (state, kBlock);
}
} // namespace

static void BM_SpectralDenoiserIdle (benchmark::State& state) { runDenoiser (state, Mode::idle); }
static void BM_SpectralDenoiserReducing (benchmark::State& state) { runDenoiser (state, Mode::reducing); }
static void BM_SpectralDenoiserLearning (benchmark::State& state) { runDenoiser (state, Mode::learning); }
BENCHMARK (BM_SpectralDenoiserIdle)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SpectralDenoiserReducing)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SpectralDenoiserLearning)->Unit (benchmark::kMicrosecond);
