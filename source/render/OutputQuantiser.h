#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Turns the processor's float output into the integers an output file holds:
// 24-bit by rounding, 16-bit by rounding with TPDF dither (two uniform values of
// one LSB each, so the error is independent of the signal). The float samples are
// replaced by the values the file will hold, so what is measured is what is delivered.
class OutputQuantiser
{
public:
    void prepare (int bitsPerSample, int numChannels, int maximumBlock, juce::uint32 seed = 0x2545f491u);

    // Quantises `numSamples` samples of `buffer` from `startSample` into left-justified
    // 32-bit integers (`channelData()`), as juce::AudioFormatWriter::write takes them.
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    const int** channelData() noexcept { return pointers.data(); }

private:
    float nextUniform() noexcept; // [-0.5, 0.5)

    int bits = 24;
    std::vector<std::vector<int>> samples;
    std::vector<const int*> pointers;
    juce::uint32 state = 1;
};
