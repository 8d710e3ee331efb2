#include "render/TruePeakMeter.h"

#include "dsp/WindowedSinc.h"
#include "render/SamplePeak.h"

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
// max (x, peak) keeps the peak when x is NaN, as std::max (peak, x) does. A group of outputs
// whose window's largest sample times `bound` stays at or below the floor (at least the peak
// the chunk came in with) cannot raise the reading above it and is not filtered (a largest peak does not depend on the order). The
// test's maximum passes over a NaN (max takes its second operand then) only where the NaN lies
// in the window of every output whose sample it drops: such outputs read NaN, which the peak
// ignores; a NaN in its last vector makes the test (unordered compare) filter the group.
int ssePeak (const float* h, int n, const Phases& phases, float bound, float floor, float& peak) noexcept
{
    const auto signMask = _mm_set1_ps (-0.0f);
    const auto floorV = _mm_set1_ps (std::max (floor, peak)), boundV = _mm_set1_ps (bound);
    auto peakV = _mm_set1_ps (peak);
    const auto whole = n & ~3;
    for (int i = 0; i < whole; i += 4)
    {
        // Outputs i .. i + 3 see h[i .. i + 18]; five vectors cover them.
        auto largest = _mm_andnot_ps (signMask, _mm_loadu_ps (h + i));
        for (int v = 4; v < 20; v += 4)
            largest = _mm_max_ps (largest, _mm_andnot_ps (signMask, _mm_loadu_ps (h + i + v)));
        if (_mm_movemask_ps (_mm_cmpnle_ps (_mm_mul_ps (largest, boundV), floorV)) == 0)
            continue;
        for (const auto& phase : phases)
        {
            auto acc = _mm_setzero_ps();
            for (int t = 0; t < TruePeakMeter::kTapsPerPhase; ++t)
                acc = _mm_add_ps (acc, _mm_mul_ps (_mm_set1_ps (phase[(size_t) t]), _mm_loadu_ps (h + kPast - t + i)));
            peakV = _mm_max_ps (_mm_andnot_ps (signMask, acc), peakV);
        }
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peakV);
    for (const auto lane : lanes)
        peak = std::max (peak, lane);
    return whole;
}

__attribute__ ((target ("avx"))) int avxPeak (const float* h, int n, const Phases& phases, float bound, float floor,
                                              float& peak) noexcept
{
    const auto signMask = _mm256_set1_ps (-0.0f);
    const auto floorV = _mm256_set1_ps (std::max (floor, peak)), boundV = _mm256_set1_ps (bound);
    auto peakV = _mm256_set1_ps (peak);
    const auto whole = n & ~7;
    for (int i = 0; i < whole; i += 8)
    {
        // Outputs i .. i + 7 see h[i .. i + 22]; three vectors cover them.
        const auto largest = _mm256_max_ps (_mm256_max_ps (_mm256_andnot_ps (signMask, _mm256_loadu_ps (h + i)),
                                                           _mm256_andnot_ps (signMask, _mm256_loadu_ps (h + i + 8))),
                                            _mm256_andnot_ps (signMask, _mm256_loadu_ps (h + i + 16)));
        if (_mm256_movemask_ps (_mm256_cmp_ps (_mm256_mul_ps (largest, boundV), floorV, _CMP_NLE_UQ)) == 0)
            continue;
        for (const auto& phase : phases)
        {
            auto acc = _mm256_setzero_ps();
            for (int t = 0; t < TruePeakMeter::kTapsPerPhase; ++t)
                acc = _mm256_add_ps (acc, _mm256_mul_ps (_mm256_broadcast_ss (&phase[(size_t) t]), _mm256_loadu_ps (h + kPast - t + i)));
            peakV = _mm256_max_ps (_mm256_andnot_ps (signMask, acc), peakV);
        }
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
    gainBound = 0.0f;
    for (int p = 0; p < kFactor; ++p)
    {
        WindowedSinc::meterPhase (p, phases[(size_t) p].data());
        gainBound = std::max (gainBound, WindowedSinc::gainBound (phases[(size_t) p].data(), kTapsPerPhase));
    }

#if MARLO_TRUE_PEAK_X86
    useAvx = __builtin_cpu_supports ("avx");
#endif
    channels = juce::jlimit (1, 2, numChannels);
    // Eight more: the vector kernels read a window's largest sample one vector past its end.
    history.assign ((size_t) channels, std::vector<float> ((size_t) (kTapsPerPhase - 1 + kChunk + 8), 0.0f));
    peak = 0.0f;
}

float TruePeakMeter::filteredPeak (const float* h, int n, float floor, float peakSoFar) const noexcept
{
    int done = 0;
#if MARLO_TRUE_PEAK_X86
    done = useAvx ? avxPeak (h, n, phases, gainBound, floor, peakSoFar) : ssePeak (h, n, phases, gainBound, floor, peakSoFar);
#endif
    return scalarPeak (h, done, n, phases, peakSoFar);
}

float TruePeakMeter::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, float floor) noexcept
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
            const auto newLargest = largestMagnitude (h + past, n, 0.0f); // never NaN
            blockPeak = std::max (blockPeak, newLargest);
            // Output i of a phase sees inputs h[i .. i + past], newest last. Where no output of
            // the chunk can pass the floor or the reading (the test each group of outputs
            // makes, taken over all of them), the chunk is not filtered.
            const auto windowsLargest = std::max (largestMagnitude (h, past, 0.0f), newLargest);
            if (windowsLargest * gainBound > std::max (floor, blockPeak))
                blockPeak = filteredPeak (h, n, floor, blockPeak);
            std::copy (h + n, h + n + past, h); // keep the newest samples as the next chunk's past
            done += n;
        }
    }
    // A reading left at or below the floor is at most the file's peak already.
    peak = std::max (peak, blockPeak);
    return blockPeak;
}
