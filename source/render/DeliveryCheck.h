#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <vector>

// RMS, noise floor and sample peak as audiobook delivery checks measure them:
// the RMS over every sample of every channel, and the floor as the RMS of the
// quietest 500 ms window (windows step by 50 ms). Fed block by block.
class AudiobookLevelMeter
{
public:
    void prepare (double sampleRate, int numChannels);
    void process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    double rmsDb() const;        // -120 for digital silence
    double noiseFloorDb() const; // the whole file's RMS when it is shorter than one window
    double samplePeakDb() const;

    // process() for stereo frames that a caller's loop visits one by one, with other sums of
    // the same frames (theirs and these then overlap): take the frames, add each, put them
    // back. The sums are process()'s, in its order.
    class StereoFrames
    {
    public:
        void add (float left, float right) noexcept
        {
            squares += (double) left * left;
            squares += (double) right * right;
            if (++count == hopLength)
                meter.finishHop (squares, count);
        }

    private:
        friend class AudiobookLevelMeter;
        explicit StereoFrames (AudiobookLevelMeter& m) noexcept : meter (m), squares (m.hopSquares), count (m.hopCount), hopLength (m.hopLength) {}
        AudiobookLevelMeter& meter;
        double squares;
        int count;
        const int hopLength;
    };
    StereoFrames takeStereoFrames() noexcept { return StereoFrames (*this); }
    // Back from the caller's loop: the frames' sums, and the number and peak of the samples they held.
    void putBack (const StereoFrames& frames, const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

private:
    friend class SideBySideLevels;
    static constexpr int kHopsPerWindow = 10;

    // A hop's squares are complete: into the total, the window ring and the quietest window.
    void finishHop (double& squares, int& count) noexcept;
    void addPeakAndLength (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    int channels = 1;
    int hopLength = 2400;
    double totalSquares = 0.0;
    juce::int64 totalSamples = 0; // per channel
    double hopSquares = 0.0;
    int hopCount = 0;
    std::array<double, kHopsPerWindow> hopRing {}; // squares summed per hop of the last window
    int ringIndex = 0;
    juce::int64 hopsDone = 0;
    double quietestWindowSquares = -1.0; // < 0 until the first full window
    float peak = 0.0f;
};

// What one file measured, as the delivery targets need it.
// The measurements of one signal in the report.
struct SignalSummary
{
    double integratedLufs = 0.0; // -inf when nothing passed the gates
    double loudnessRangeLu = 0.0;
    double truePeakDb = 0.0;
    double samplePeakDb = 0.0;
    double rmsDb = 0.0;
    double noiseFloorDb = 0.0;
};

struct DeliveryMeasurements
{
    double integratedLufs = 0.0;
    double truePeakDb = 0.0;
    double rmsDb = 0.0;
    double noiseFloorDb = 0.0;
};

// The four delivery targets and the verdict of a measured file against each.
namespace DeliveryCheck
{
struct Verdict
{
    juce::String target; // "ACX", "PODCAST", "COMMERCIAL", "PROMO" (the level mode names)
    bool pass = false;
    bool aimed = false;  // the target the render's level mode aimed at
    juce::String reason; // what failed, empty on a pass
};

// ACX: RMS -23 to -18 dB, true peak at most -3 dBTP, floor at most -60 dB.
// The loudness targets: within 1 LU of -16 / -14 / -12 LUFS with the true peak at most -1 / -1 / -0.8 dBTP.
// Each figure is compared as measured, unrounded.
std::vector<Verdict> judge (const DeliveryMeasurements& m, int aimedLevelMode);

// A figure beside the limit it missed, with as many decimals (one to three) as it takes to
// show that it is not the limit: -0.96 against -1.0 would print as -1.0 with one.
juce::String beside (double value, double limit);
} // namespace DeliveryCheck

double toDecibels (double amplitude, double floorDb = -120.0);
// A mean square in dB; -300 for silence.
inline double powerDb (double meanSquare) { return meanSquare > 1.0e-30 ? 10.0 * std::log10 (meanSquare) : -300.0; }
