#pragma once

#include "render/SignalMeasurement.h"

#include <deque>

// A render's input and output measured side by side, frame for frame: the input comes ahead of
// the output (by the chain's latency) and waits in a queue until the output's same frames
// come, and then both pass the loudness filters in one loop (SideBySideLevels). Every figure
// and every trace is the one measuring each signal on its own gives: the trace's pieces end
// where each signal's own pieces did.
class MeasurementPair
{
public:
    MeasurementPair (SignalMeasurement& inputMeasurement, SignalMeasurement& outputMeasurement) noexcept
        : input (inputMeasurement), output (outputMeasurement)
    {
    }

    // After both measurements' prepare; `largestLead`: how far the input may run ahead.
    void prepare (int numChannels, int largestLead);

    void addInput (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void addOutput (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

private:
    void measureTogether (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void measureQueuedInputAlone();

    SignalMeasurement& input;
    SignalMeasurement& output;
    juce::AudioBuffer<float> queue; // the input's frames [head, tail) that the output has not reached
    int head = 0, tail = 0;
    std::deque<juce::int64> inputPieceEnds; // where the queued input's pieces end (when it is traced)
    bool apart = false;                     // the output ran ahead of the input: each measured alone
};
