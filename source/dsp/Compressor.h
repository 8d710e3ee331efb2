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
// switching it never moves the signal in time; on/off is a 10 ms crossfade. Off and
// faded out, only the delay runs; switched on again, the detector starts afresh and
// warms up while the mix waits at 0 (see getWarmUpSamples).
class Compressor
{
public:
    using SampleType = float; // the chain runs in float

    struct Settings
    {
        bool enabled = true;
        float thresholdDb = -20.0f;
        float ratio = 2.5f;
        float kneeDb = 8.0f;
        float makeupDb = 0.0f;
        float attackMs = 8.0f;
        float releaseMs = 180.0f;
    };

    // The look-ahead is fixed: a settings change must never resize the delay line.
    static constexpr float kLookaheadMs = 5.0f;

    Compressor();

    void prepare (double newSampleRate, int newNumChannels);
    // The look-ahead delay at a rate, as prepare sizes it.
    static int lookaheadSamplesFor (double rate) noexcept
    {
        return std::max (1, (int) std::round (0.001 * kLookaheadMs * rate));
    }
    void reset() noexcept;

    // Takes effect from the next process call; the detector coefficients are
    // recomputed only when a time moved.
    void setSettings (const Settings& newSettings) noexcept;

    // Compresses the first min(buffer channels, numChannels) channels in place.
    void process (juce::AudioBuffer<SampleType>& buffer) noexcept;

    // Static gain curve in dB (<= 0) for a detector level in dB.
    float gainComputerDb (float levelDb) const noexcept;

    const Settings& getSettings() const noexcept { return settingsNow; }
    int getLookaheadSamples() const noexcept { return lookaheadLength; }
    // How long a switch-on after rest holds the mix at 0 while the detector settles: 150 ms
    // for the RMS envelope and the attack, and one release time for the peak envelope.
    int getWarmUpSamples() const noexcept { return (int) ((0.15 + 0.001 * settingsNow.releaseMs) * sampleRate); }
    // Largest reduction of the last block, positive dB; 0 while disabled.
    float getGainReductionDb() const noexcept { return blockReductionDb; }
    float getPeakEnvelope() const noexcept { return peakEnv; }

    // What the gain curve took, summed since last taken: the energy of the audio the gains
    // met (every channel), before and after the curve's reduction (the make-up aside), weighted
    // as loudness is (through the K-weighting's shelf) and unweighted. Only while enabled and awake.
    struct Energies
    {
        double weighted = 0.0, weightedReduced = 0.0, raw = 0.0, rawReduced = 0.0;
    };
    Energies takeEnergies() noexcept;
    float getMeanSquareEnvelope() const noexcept { return rmsEnv; }

private:
    static constexpr int kChunk = 128; // samples each pass of the block loop takes
    struct GainCurve;
    float computeGains (const GainCurve& curve, float kneeStartGain, float makeupGain, float* detector, int count, float* gains) noexcept;
    void clearSignalState() noexcept;
    void restAsDelay (juce::AudioBuffer<SampleType>& buffer, int channels, int startSample) noexcept;
    void wakeUp() noexcept;
    template <int Fixed>
    static float sideChainSample (const SampleType* const* data, int channels, int i) noexcept;
    template <int Fixed>
    void processAwake (juce::AudioBuffer<SampleType>& buffer, int k) noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    Settings settingsNow;
    Biquad sideChainFilter; // 100 Hz high-pass: breath and rumble must not pump the gain
    Biquad loudnessShelf;   // the K-weighting's head shelf, per channel, for the energies

    // peakEnv, rmsEnv: detector envelopes (linear amplitude, mean square);
    // blockReductionDb: largest reduction of the last block, positive dB;
    // mix: smoothed on/off; delay: look-ahead line interleaved by channel.
    float attackCoeff = 0.0f, releaseCoeff = 0.0f, rmsCoeff = 0.0f, mixCoeff = 0.0f;
    float peakEnv = 0.0f, rmsEnv = 0.0f;
    float blockReductionDb = 0.0f;
    float mix = 1.0f;
    // resting: off with the mix at 0, only the delay runs; warmUp: samples the mix still
    // waits after switching on from rest, while the detector settles.
    bool resting = false;
    int warmUp = 0;
    int lookaheadLength = 1;
    int delayIndex = 0;
    std::vector<SampleType> delay;
    Energies energies; // summed since last taken
};
