#include "render/TruePeakMeter.h"

#include "dsp/WindowedSinc.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define MARLO_TRUE_PEAK_X86 1
#endif

namespace
{
using Phases = std::array<std::array<float, TruePeakMeter::kTapsPerPhase>, TruePeakMeter::kFactor>;
constexpr int kPast = TruePeakMeter::kTapsPerPhase - 1;

// Largest |output| of every phase for outputs from..n-1, each sum taken tap by tap from 0,
// newest input first, as the vector kernels take it.
float scalarPeak (const float* h, int from, int n, const Phases& phases, float peak) noexcept
{
    for (const auto& phase : phases)
        for (int i = from; i < n; ++i)
        {
            float sum = 0.0f;
            for (int t = 0; t < TruePeakMeter::kTapsPerPhase; ++t)
                sum += phase[(size_t) t] * h[kPast - t + i];
            peak = std::max (peak, std::abs (sum));
        }
    return peak;
}

#if MARLO_TRUE_PEAK_X86
// The sums stay in registers over the 16 taps: the same multiplies and adds in the same
// order as the scalar loop (no fused multiply-add), so every reading is unchanged.
// max (x, peak) keeps the peak when x is NaN, as std::max (peak, x) does.
int ssePeak (const float* h, int n, const Phases& phases, float& peak) noexcept
{
    const auto signMask = _mm_set1_ps (-0.0f);
    auto peakV = _mm_set1_ps (peak);
    const auto whole = n & ~3;
    for (const auto& phase : phases)
        for (int i = 0; i < whole; i += 4)
        {
            auto acc = _mm_setzero_ps();
            for (int t = 0; t < TruePeakMeter::kTapsPerPhase; ++t)
                acc = _mm_add_ps (acc, _mm_mul_ps (_mm_set1_ps (phase[(size_t) t]), _mm_loadu_ps (h + kPast - t + i)));
            peakV = _mm_max_ps (_mm_andnot_ps (signMask, acc), peakV);
        }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peakV);
    for (const auto lane : lanes)
        peak = std::max (peak, lane);
    return whole;
}

__attribute__ ((target ("avx"))) int avxPeak (const float* h, int n, const Phases& phases, float& peak) noexcept
{
    const auto signMask = _mm256_set1_ps (-0.0f);
    auto peakV = _mm256_set1_ps (peak);
    const auto whole = n & ~7;
    for (const auto& phase : phases)
        for (int i = 0; i < whole; i += 8)
        {
            auto acc = _mm256_setzero_ps();
            for (int t = 0; t < TruePeakMeter::kTapsPerPhase; ++t)
                acc = _mm256_add_ps (acc, _mm256_mul_ps (_mm256_set1_ps (phase[(size_t) t]), _mm256_loadu_ps (h + kPast - t + i)));
            peakV = _mm256_max_ps (_mm256_andnot_ps (signMask, acc), peakV);
        }
    alignas (32) float lanes[8];
    _mm256_store_ps (lanes, peakV);
    for (const auto lane : lanes)
        peak = std::max (peak, lane);
    return whole;
}
#endif
} // namespace

void TruePeakMeter::prepare (int numChannels)
{
    // Phase p's taps lie p / 4 - 7.875, ..., p / 4 + 7.125 input samples from its point, so
    // the four points fall an eighth of a sample off the quarters.
    static_assert (kFactor == WindowedSinc::kMeterFactor && kTapsPerPhase == WindowedSinc::kMeterTapsPerPhase);
    for (int p = 0; p < kFactor; ++p)
        WindowedSinc::meterPhase (p, phases[(size_t) p].data());

#if MARLO_TRUE_PEAK_X86
    useAvx = __builtin_cpu_supports ("avx");
#endif
    channels = juce::jlimit (1, 2, numChannels);
    history.assign ((size_t) channels, std::vector<float> ((size_t) (kTapsPerPhase - 1 + kChunk), 0.0f));
    peak = 0.0f;
}

float TruePeakMeter::filteredPeak (const float* h, int n, float peak) const noexcept
{
    int done = 0;
#if MARLO_TRUE_PEAK_X86
    done = useAvx ? avxPeak (h, n, phases, peak) : ssePeak (h, n, phases, peak);
#endif
    return scalarPeak (h, done, n, phases, peak);
}

float TruePeakMeter::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto used = std::min (channels, buffer.getNumChannels());
    constexpr int past = kTapsPerPhase - 1;
    float blockPeak = 0.0f;
    for (int c = 0; c < used; ++c)
    {
        auto* h = history[(size_t) c].data();
        const auto* x = buffer.getReadPointer (c, startSample);
        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (kChunk, numSamples - done);
            std::copy (x + done, x + done + n, h + past);
            for (int i = 0; i < n; ++i)
                blockPeak = std::max (blockPeak, std::abs (h[past + i]));
            // Output i of a phase sees inputs h[i .. i + past], newest last.
            blockPeak = filteredPeak (h, n, blockPeak);
            std::copy (h + n, h + n + past, h); // keep the newest samples as the next chunk's past
            done += n;
        }
    }
    peak = std::max (peak, blockPeak);
    return blockPeak;
}
