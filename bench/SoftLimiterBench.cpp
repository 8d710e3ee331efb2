/*
 * Times the limiter and the clipper on a synthetic one-second programme and reports the cost per
 * stereo sample. Each benchmark applies its settings, prepares the unit for the rate, then hands
 * it to one shared loop that copies a block in, processes it in place and moves on through the
 * programme. Limiter runs also report the share of blocks in which gain reduction was at work.
 */
#include "dsp/SoftLimiter.h"

#include "BenchCounters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace
{
constexpr int kBlock = 512;

// One second of stereo "voice": a 150 Hz tone with harmonics and noise in
// syllable-rate bursts that reach 6 dB over a -1 dB ceiling, with quiet gaps,
// so the limiter keeps attacking and releasing.
std::vector<float> makeProgramme (double rate, float level)
{
    const auto n = (int) rate;
    std::vector<float> v ((size_t) n * 2);
    // The fixed seed gives the same noise on every run, so timings are taken on identical input.
    juce::Random random (7);
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / rate;
        const auto envelope = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 4.0 * t);
        const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * 150.0 * t)
                        + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 450.0 * t);
        // The tone peaks near 1.08 and the noise adds at most 0.1, so at level 1.6 the left
        // channel can reach about 1.88. Squaring the envelope narrows the bursts and widens the
        // gaps between them.
        const auto x = level * envelope * envelope * (tone + 0.2 * (random.nextFloat() - 0.5f));
        v[(size_t) (2 * i)] = (float) x;
        v[(size_t) (2 * i + 1)] = (float) (0.9 * x);
    }
    return v;
}

template <typename Unit>
void runBlocks (benchmark::State& state, Unit& unit, const std::vector<float>& programme)
{
    double reducingBlocks = 0.0;
    juce::AudioBuffer<float> buffer (2, kBlock);
    const auto frames = (int) programme.size() / 2;
    int position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            // Refilled on each pass because the unit overwrites the buffer; the copy is inside the
            // timed loop and counts in the result.
            buffer.setSample (0, i, programme[(size_t) (2 * (position + i))]);
            buffer.setSample (1, i, programme[(size_t) (2 * (position + i) + 1)]);
        }
        // Wraps unless another whole block fits. With 48000 frames the last start is 47104, since
        // 47104 + 1024 exceeds 48000, so the final 384 frames are not played.
        position = position + 2 * kBlock > frames ? 0 : position + kBlock;
        unit.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        // Decided at compile time, so a unit without a gain reduction reading still compiles here.
        if constexpr (std::is_same_v<Unit, SoftLimiter>)
            reducingBlocks += unit.getGainReductionDb() > 0.1f ? 1.0 : 0.0;
    }
    bench::setNsPerStereoSample (state, kBlock);
    if constexpr (std::is_same_v<Unit, SoftLimiter>)
        state.counters["reducing_blocks_pct"] = 100.0 * reducingBlocks / std::max<double> (1.0, (double) state.iterations());
}
} // namespace

// Argument: sample rate in Hz. The look-ahead, and with it the attack check, grows with the rate.
static void BM_SoftLimiterLimitingStereo (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    SoftLimiter limiter;
    limiter.setSettings ({ .ceilingDb = -1.0f });
    limiter.prepare (rate, 2);
    runBlocks (state, limiter, makeProgramme (rate, 1.6f));
}
BENCHMARK (BM_SoftLimiterLimitingStereo)->Arg (48000)->Arg (44100)->Arg (96000);

// The same programme 20 dB down: the limiter only watches.
static void BM_SoftLimiterIdleStereo (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    SoftLimiter limiter;
    limiter.setSettings ({ .ceilingDb = -1.0f });
    limiter.prepare (rate, 2);
    // Peaks stay near 0.19, well under the ceiling of about 0.89.
    runBlocks (state, limiter, makeProgramme (rate, 0.16f));
}
BENCHMARK (BM_SoftLimiterIdleStereo)->Arg (48000);

static void BM_SafetyClipperStereo (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    SafetyClipper clipper;
    clipper.setSettings ({ .ceilingDb = -1.0f });
    clipper.prepare (rate);
    // Same level as the limiting benchmark, so the two costs compare directly.
    runBlocks (state, clipper, makeProgramme (rate, 1.6f));
}
BENCHMARK (BM_SafetyClipperStereo)->Arg (48000);
