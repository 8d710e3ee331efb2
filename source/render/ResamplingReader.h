#pragma once

#include "render/SndfileReader.h"

#include <memory>
#include <vector>

struct soxr;

// An input presented at another rate, resampled by libsoxr at its very high quality
// (28-bit precision, linear phase, passband to 91.3 % of the lower Nyquist frequency).
// soxr takes its filter's delay out itself and the end of the input is flushed through,
// so sample k lies at time k / rate of the input's own timeline, and the length is the
// input's duration at the new rate. Read in order, block by block; a read elsewhere
// (a noise window, a second pass) restarts the resampler from a point of the input where
// both rates meet on a whole sample, far enough ahead that the filter has settled.
class ResamplingReader final : public CompressedReader
{
public:
    ResamplingReader (std::unique_ptr<juce::AudioFormatReader> source, const juce::File& file, double outputRate);
    ~ResamplingReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    double sourceRate() const { return source->sampleRate; }
    static const char* const kQuality; // for the report

private:
    bool restartAt (juce::int64 outputSample);
    bool resampleMore(); // false at the end, or with decodeError set
    void dropFromQueue (int count);

    std::unique_ptr<juce::AudioFormatReader> source; // the base class's `input` is its stream, unused here
    juce::File inputFile;
    soxr* resampler = nullptr;
    juce::int64 inputPeriod = 1, outputPeriod = 1; // the rates over their greatest common divisor

    juce::AudioBuffer<float> inputBlock;
    int blockLength = 0, blockUsed = 0;
    juce::int64 inputPosition = 0; // the input sample after the block
    bool flushed = false;

    std::vector<std::vector<float>> queue; // resampled samples not yet read, per channel
    int queued = 0;
    juce::int64 queueStart = 0; // the output sample at the queue's front
};
