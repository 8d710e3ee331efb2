#pragma once

#include "dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Level of a signal two ways, unweighted mean-square power (300 ms) and
// BS.1770 K-weighted power (400 ms), plus a noise-floor estimate: the 15th
// percentile of the last 6 s of non-silent 50 ms blocks.
//
// Channels are measured one by one and never folded (a fold misreads dual mono
// by 3 dB and uncorrelated or anti-phase stereo by more). The
// K-weighted power is the sum over the channels, each weighing 1 as left and
// right do in BS.1770, so the LUFS style reads what a loudness meter reads. The
// unweighted power, used by the RMS style and the noise floor, is the mean over
// the channels: an audiobook check measures a dual-mono file at its channel RMS.
class LoudnessAnalyzer
{
public:
    using SampleType = float; // the chain runs in float

    static constexpr int kRingSize = 120;    // 50 ms blocks, 6 s
    static constexpr int kRecentBlocks = 20; // the last second of them
    static constexpr double kInitialNoiseFloor = 1.0e-6;
    static constexpr double kSilentBlockPower = 3.16e-10; // -95 dB: silence never moves the floor
    static constexpr double kLufsOffsetDb = -0.691;

    // Sizes one filter state per channel (at least one). A buffer with more channels than
    // prepared is measured on the prepared ones. The block size does not matter. There is
    // nothing to set: what it measures is fixed, and the style is chosen when reading.
    void prepare (double newSampleRate, int numChannels = 2);
    void reset() noexcept;
    void process (const juce::AudioBuffer<SampleType>& buffer) noexcept;

    // Level in dB in the chosen style: RMS of the unweighted power, or the
    // LUFS-style momentary loudness of the K-weighted power. At least -100.
    float getLevelDb (bool rmsStyle) const noexcept;
    // The same with a 100 ms time constant: it falls below the pause level soon after a
    // phrase ends, while the slow level is still decaying through the speech range.
    float getFastLevelDb (bool rmsStyle) const noexcept;
    static constexpr double kFastSeconds = 0.1;
    float getNoiseFloorDb() const noexcept { return powerToDb (noiseFloor); }
    // The loud end of the same blocks (95th percentile): the speech, when the last 6 s held any.
    float getLoudBlockDb() const noexcept { return powerToDb (loudBlockPower); }
    // The same two percentiles (and the median) of the last kRecentBlocks non-silent blocks
    // only: after the level of a voice drops, they show its new level within a second, where
    // the 6 s ones still hold the old one. -100 until the ring holds kRecentBlocks.
    float getRecentFloorDb() const noexcept { return powerToDb (recentFloorPower); }
    float getRecentMedianDb() const noexcept { return powerToDb (recentMedianPower); }
    float getRecentLoudBlockDb() const noexcept { return powerToDb (recentLoudPower); }
    static float powerToDb (double power) noexcept;

    // The powers behind the readings (full scale = 1), see the state legend below.
    double getRawPower() const noexcept { return rawPower; }
    double getWeightedPower() const noexcept { return kPower; }
    double getNoiseFloorPower() const noexcept { return noiseFloor; }
    bool isFloorValid() const noexcept { return floorValid; } // false until four non-silent blocks were seen
    double getLoudBlockPower() const noexcept { return loudBlockPower; }
    int getBlocksInRing() const noexcept { return ringCount; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockLength() const noexcept { return blockLength; } // samples per 50 ms block

private:
    void processChannels (const SampleType* const* channels, int numChannels, int numSamples) noexcept;
    void processStereo (const SampleType* left, const SampleType* right, int numSamples) noexcept;
    struct Levels
    {
        double raw, weighted, fastRaw, fastWeighted;
    };
    void addSample (double power, double weightedSquares, Levels& levels) noexcept;
    void finishBlock() noexcept;
    void updateNoiseFloor() noexcept;

    // State legend: rawPower and the block powers are mean squares averaged over the
    // channels, kPower is the K-weighted mean square summed over them (full scale = 1).
    double sampleRate = 48000.0;
    double rawPower = 0.0;
    double kPower = 0.0;
    double fastRawPower = 0.0, fastKPower = 0.0; // the same, 100 ms
    double noiseFloor = kInitialNoiseFloor;
    bool floorValid = false;
    double loudBlockPower = 0.0; // 0 until the floor is estimated
    double recentFloorPower = 0.0, recentMedianPower = 0.0, recentLoudPower = 0.0;
    double rawCoeff = 0.0, kCoeff = 0.0, fastCoeff = 0.0;
    int blockLength = 2400;
    double blockSum = 0.0;
    int blockCount = 0;
    std::array<float, kRingSize> blockPowers {};
    int ringIndex = 0, ringCount = 0;
    Biquad shelf, highPass; // one state per channel
    std::array<float, kRingSize> sortScratch {};
};
