#pragma once

#include "dsp/Biquad.h"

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

    double integratedLufs() const;  // -inf when no block passed the gates
    double loudnessRangeLu() const; // 0 when fewer than two short-term values passed the gates
    double shortTermLufs() const;   // the latest 3 s window (shorter at the start), -inf in silence
    double momentaryLufs() const;   // the latest 400 ms window

private:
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

    void processStereo (const float* left, const float* right, int numSamples) noexcept;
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
