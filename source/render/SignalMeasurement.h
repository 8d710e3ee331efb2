#pragma once

#include "render/DeliveryCheck.h"
#include "render/LoudnessMeter.h"
#include "render/TruePeakMeter.h"

#include <vector>

// Level over time at a fixed resolution, for the plot: the file is split into
// a fixed number of columns whatever its length.
struct LevelTrace
{
    static constexpr int kColumns = 1200;
    std::vector<float> minSample, maxSample; // waveform envelope per column
    std::vector<float> shortTermLufs;        // the highest short-term loudness reached in the column, -100 if none
    std::vector<float> truePeakDb;           // the column's true peak
};

// Everything the report and the plot need from one signal (a file's input or
// its output), measured block by block in fixed memory.
class SignalMeasurement
{
public:
    // Without `keepTrace` (nothing will draw a plot) the trace stays empty and only the file's
    // figures are measured: the same figures, with less work.
    void prepare (double sampleRate, int numChannels, juce::int64 expectedLength, bool keepTrace = true);
    void process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    double integratedLufs() const { return loudness.integratedLufs(); }
    double loudnessRangeLu() const { return loudness.loudnessRangeLu(); }
    double truePeakDb() const { return toDecibels (truePeak.truePeak()); }
    double samplePeakDb() const { return levels.samplePeakDb(); }
    double rmsDb() const { return levels.rmsDb(); }
    double noiseFloorDb() const { return levels.noiseFloorDb(); }
    // The figures a report gives of the signal.
    SignalSummary summary() const { return { integratedLufs(), loudnessRangeLu(), truePeakDb(), samplePeakDb(), rmsDb(), noiseFloorDb() }; }
    DeliveryMeasurements delivery() const { return { integratedLufs(), truePeakDb(), rmsDb(), noiseFloorDb() }; }
    const LevelTrace& trace() const { return levelTrace; }

private:
    friend class MeasurementPair;

    juce::int64 columnEnd() const noexcept; // the first frame after the current column
    // The loudness and the levels; then either the true peak alone (untraced) or the true peak
    // and the trace. Where `endsChunk`, a piece of the signal as it was fed to process() ends.
    void measureLevels (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void measurePeak (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void traceChunk (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, bool endsChunk) noexcept;

    LoudnessMeter loudness;
    TruePeakMeter truePeak;
    AudiobookLevelMeter levels;
    LevelTrace levelTrace;
    int channels = 1;
    bool traced = true;
    juce::int64 length = 1;
    juce::int64 position = 0;
    juce::int64 peakColumn = -1; // the column columnPeak (linear true peak so far) belongs to
    float columnPeak = 0.0f;
};
