#pragma once

#include "dsp/Biquad.h"
#include "dsp/BiquadLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Integrated loudness (BS.1770-4 gating), loudness range (EBU Tech 3342) and
// short-term loudness of a whole file, fed block by block. Memory is fixed:
// gating blocks and short-term values go into 0.01 LU histograms instead of lists.
class LoudnessMeter
{
public:
    void prepare (double sampleRate, int numChannels);

    // Measures `numSamples` samples of `buffer` from `startSample`; the buffer is not changed.
    void process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    // process() for the first two channels of a stereo meter, handing every frame to
    // alsoEach (left, right) inside the same loop: another measurement's sums of the same
    // frames then overlap the filters' latency. The meter's sums are process()'s.
    template <typename EachFrame>
    void processStereo (const float* left, const float* right, int numSamples, EachFrame&& alsoEach) noexcept;

    double integratedLufs() const;  // -inf when no block passed the gates
    double loudnessRangeLu() const; // 0 when fewer than two short-term values passed the gates
    double shortTermLufs() const;   // the latest 3 s window (shorter at the start), -inf in silence
    double momentaryLufs() const;   // the latest 400 ms window

private:
    friend class SideBySideLevels;

    // A loudness histogram of 0.01 LU bins from the absolute gate (-70 LUFS) to +30 LUFS,
    // holding per bin the number of values and the sum of their mean-square energies.
    struct Histogram
    {
        static constexpr double kLowLufs = -70.0;
        static constexpr double kBinsPerLu = 100.0;
        static constexpr int kBins = 10000;
        std::vector<juce::uint32> counts;
        std::vector<double> energies;

        void clear();
        void add (double energy);
        static int binOf (double lufs);
        static double lufsOfBin (int bin) { return kLowLufs + (bin + 0.5) / kBinsPerLu; }
    };

    struct Section // one biquad, transposed direct form II, double precision
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double s1 = 0, s2 = 0;
        static Section from (const BiquadCoefficients& c) noexcept { return { c.b0, c.b1, c.b2, c.a1, c.a2 }; }
        double run (double x) noexcept
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    double windowEnergy (int hops) const noexcept;
    void finishHop() noexcept;

    static constexpr int kShortTermHops = 30; // 3 s of 100 ms hops
    static constexpr int kMomentaryHops = 4;  // 400 ms
    static constexpr int kRangeStepHops = 10; // 1 s between the loudness range's short-term values

    int channels = 1;
    int hopLength = 4800;
    std::array<Section, 2> shelf {}, highPass {}; // per channel (mono or stereo)
    double hopSum = 0.0;                          // K-weighted squares summed over the channels in this hop
    int hopCount = 0;
    std::array<double, kShortTermHops> hopEnergies {}; // ring of the last hops' mean squares
    int hopIndex = 0;
    juce::int64 hopsDone = 0;
    Histogram gatingBlocks, shortTermValues;
};

template <typename EachFrame>
void LoudnessMeter::processStereo (const float* left, const float* right, int numSamples, EachFrame&& alsoEach) noexcept
{
#if defined(__SSE2__)
    // Both channels' filters in one register's lanes, the squares added in channel order: the
    // same sums, bit for bit, as the loop over the channels.
    auto lanes = [] (const Section& first, const Section& second) {
        return BiquadLanes::from (first.b0, first.b1, first.b2, first.a1, first.a2, first.s1, first.s2, second.s1, second.s2);
    };
    auto shelfLanes = lanes (shelf[0], shelf[1]), highPassLanes = lanes (highPass[0], highPass[1]);
    auto sum = hopSum;
    auto count = hopCount;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = highPassLanes.run (shelfLanes.run (_mm_set_pd ((double) right[i], (double) left[i])));
        const auto squares = _mm_mul_pd (k, k);
        sum += _mm_cvtsd_f64 (squares);
        sum += _mm_cvtsd_f64 (_mm_unpackhi_pd (squares, squares));
        alsoEach (left[i], right[i]);
        if (++count == hopLength)
        {
            hopSum = sum;
            finishHop();
            sum = 0.0;
            count = 0;
        }
    }
    hopSum = sum;
    hopCount = count;
    shelfLanes.store (shelf[0].s1, shelf[0].s2, shelf[1].s1, shelf[1].s2);
    highPassLanes.store (highPass[0].s1, highPass[0].s2, highPass[1].s1, highPass[1].s2);
#else
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto k = highPass[(size_t) c].run (shelf[(size_t) c].run (c == 0 ? left[i] : right[i]));
            hopSum += k * k;
        }
        alsoEach (left[i], right[i]);
        if (++hopCount == hopLength)
            finishHop();
    }
#endif
}
