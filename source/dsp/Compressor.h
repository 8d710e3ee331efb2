#pragma once

#include "dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Look-ahead feed-forward compressor of the levelling stage. The side chain is a
// mono fold of the input, high-passed at 100 Hz, followed by a detector that
// blends a 35 ms RMS envelope with an attack/release peak envelope. The audio
// runs through a fixed look-ahead delay whether the unit is on or off, so
// switching it never moves the signal in time; on/off is a 10 ms crossfade.
class Compressor
{
public:
    using SampleType = float; // the chain runs in float

    Compressor();

    void prepare (double newSampleRate, int newNumChannels);
    // The look-ahead delay at a rate, as prepare sizes it.
    static int lookaheadSamplesFor (double rate, float lookaheadMs) noexcept
    {
        return std::max (1, (int) std::round (0.001 * lookaheadMs * rate));
    }
    void reset() noexcept;

    // Recomputes the detector coefficients when the times moved.
    void setTimes (float newAttackMs, float newReleaseMs) noexcept;

    // Compresses the first min(buffer channels, numChannels) channels in place.
    void process (juce::AudioBuffer<SampleType>& buffer) noexcept;

    // Static gain curve in dB (<= 0) for a detector level in dB.
    float gainComputerDb (float levelDb) const noexcept;

    //== settings ===============================================================
    double sampleRate = 48000.0;
    int numChannels = 2;
    bool enabled = true;
    float thresholdDb = -20.0f;
    float ratio = 2.5f;
    float kneeDb = 8.0f;
    float makeupDb = 0.0f;
    float attackMs = 8.0f;
    float releaseMs = 180.0f;
    static constexpr float kDefaultLookaheadMs = 5.0f;
    float lookaheadMs = kDefaultLookaheadMs;
    Biquad sideChainFilter; // 100 Hz high-pass: breath and rumble must not pump the gain

    //== coefficients and state =================================================
    // peakEnv, rmsEnv: detector envelopes (linear amplitude, mean square);
    // gainReductionDb: largest reduction of the last block, positive dB;
    // mix: smoothed on/off; delay: look-ahead line interleaved by channel.
    float attackCoeff = 0.0f, releaseCoeff = 0.0f, rmsCoeff = 0.0f, mixCoeff = 0.0f;
    float peakEnv = 0.0f, rmsEnv = 0.0f;
    float gainReductionDb = 0.0f;
    float mix = 1.0f;
    int lookaheadSamples = 1;
    int delayIndex = 0;
    std::vector<SampleType> delay;

private:
    void clearSignalState() noexcept;
    float sideChainSample (const juce::AudioBuffer<SampleType>& buffer, int channels, int i) const noexcept;
};
