#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// True peak as BS.1770-4 Annex 2 describes it: each channel oversampled four
// times by a windowed-sinc interpolator, the largest absolute value over all
// channels and the original samples. Fed block by block.
class TruePeakMeter
{
public:
    void prepare (int numChannels);

    // Returns the true peak (linear) of this block alone, or, when that is not above `floor`
    // (which must not exceed the file's peak so far), a value no higher than the floor. The
    // file's peak keeps growing.
    float process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, float floor = 0.0f) noexcept;

    float truePeak() const noexcept { return peak; }

    static constexpr int kFactor = 4;
    static constexpr int kTapsPerPhase = 16;

private:
    static constexpr int kChunk = 1024;

    // Largest |output| of the four phases over a chunk whose window starts at h, or peakSoFar;
    // outputs that cannot pass max (floor, peakSoFar) are not computed.
    float filteredPeak (const float* h, int n, float floor, float peakSoFar) const noexcept;

    std::array<std::array<float, kTapsPerPhase>, kFactor> phases {}; // polyphase interpolator coefficients
    // Per channel: the last kTapsPerPhase - 1 input samples followed by room for one chunk,
    // so every output's window is contiguous and the filter loops vectorise.
    std::vector<std::vector<float>> history;
    float gainBound = 2.0f; // no output of a phase exceeds this times the largest input of its window
    bool useAvx = false;    // chosen at prepare from the CPU
    int channels = 1;
    float peak = 0.0f;
};
