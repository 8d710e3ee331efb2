#pragma once

#include "dsp/Biquad.h"
#include "dsp/Compressor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The automatic gain control of the levelling stage: a slow gain in dB, stepped once per
// cell of the chain's control grid, that steers the speech level towards the target.
// Before its first estimate it listens to the voice band of the raw input and, after
// 55 ms of contiguous speech, sets the gain directly (priming); afterwards it follows
// speech slowly, holds the gain through pauses and lets it drift back to 0 dB only in long
// ones (a break, not the pause between two sentences). When the voice stays far under the
// target for a quarter of a second of speech (its level dropped) it catches up quickly.
// Each cell ramps the gain linearly from where the previous cell ended. The look-ahead
// compressor after it takes its settings for the cell from here.
class AutoLeveller
{
public:
    struct Settings
    {
        bool enabled = false;  // "auto" on and no noise learning running
        bool rmsStyle = false; // the ACX style: RMS measure, channels averaged, aims 1 dB higher
        float targetDb = -16.0f;
        float density = 0.45f;                     // 0..1: compressor strength and how eagerly the gain rises
        float attackMs = 8.0f, releaseMs = 180.0f; // the compressor's detector times
    };

    // The level analyser's readings at the grid point, in dB of the style's measure.
    struct Readings
    {
        float levelDb = -100.0f;
        float fastLevelDb = -100.0f;  // the same measure over 100 ms: where a phrase has ended
        float noiseFloorDb = -100.0f; // the lower of the analyser's floor and a learned profile's
        float loudBlockDb = -100.0f;
        // The last second alone (floor, median, loud end), which shows a drop in level at once.
        float recentFloorDb = -100.0f, recentMedianDb = -100.0f, recentLoudDb = -100.0f;
        // What the compressor's curve took in the cell before.
        Compressor::Energies compressorEnergies;
    };

    // cellSamples: the length of the chain's control grid cell, one step each.
    void prepare (double sampleRate, int numChannels, int cellSamples);
    void reset() noexcept;

    // The current cell's raw input, in order; only counted while priming is active.
    void feedPrimingDetector (const juce::AudioBuffer<float>& input, bool rmsStyle) noexcept;

    // At a grid point: steps the gain by one cell from what was measured up to it and
    // starts the next cell's priming sums.
    void stepCell (const Settings& settings, const Readings& readings) noexcept;

    // Applies the cell's gain ramp in place. The cell's pieces come in order and end at its end.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Set whole by every active step; an inactive one only switches it off.
    const Compressor::Settings& getCompressorSettings() const noexcept { return compressorNow; }

    float getGainDb() const noexcept { return agcGainDb; }
    float getAppliedGain() const noexcept { return cellEndGain; } // linear, at the end of the current cell
    float getCellStartGain() const noexcept { return cellBeginGain; }
    float getHoldSeconds() const noexcept { return agcHoldSeconds; }
    bool isCatchingUp() const noexcept { return catchingUp; }
    bool isPrimed() const noexcept { return agcPrimed; }
    // Off with its gain back at exactly 0 dB: nothing it is fed counts until it is switched
    // on again, and then it primes afresh, as at the start of a stream.
    bool isResting() const noexcept { return resting; }
    bool isPrimingActive() const noexcept { return primingThisCell; }
    float getPrimingSeconds() const noexcept { return primeSeconds; }

private:
    void stepPriming (float speechThreshold, float target, double cellSeconds) noexcept;
    // True when the cell is settled speech, whose compressor energies count.
    bool stepTracking (const Readings& readings, float speechThreshold, float target, float density, double cellSeconds) noexcept;
    void setCompressorForCell (const Settings& settings, float target, double cellSeconds) noexcept;
    void stepMakeupCorrection (float prior, double cellSeconds) noexcept;
    void followCompressorReduction (const Compressor::Energies& e, bool rmsStyle, double cellSeconds) noexcept;
    float expectedReductionDb (float density) const noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    int cellLength = 512;

    // agcGainDb: the gain; cellBeginGain, cellEndGain: the linear gain at the current cell's
    // start and end; agcHoldSeconds: hold left in a pause; cellPosition: samples of the cell
    // already ramped. Priming collects contiguous speech (seconds, sum of squared detector
    // samples, sample count) through the voice-band primeFilters (high-pass 140 Hz twice,
    // low-pass 3400 Hz); the cell* energies are the current cell's sums.
    float agcGainDb = 0.0f;
    float cellBeginGain = 1.0f, cellEndGain = 1.0f;
    float agcHoldSeconds = 0.0f;
    bool agcPrimed = false;
    // belowSeconds: speech so far in a row with the gain far under what the voice needs;
    // catchingUp: rising fast until the gain is close to it.
    float belowSeconds = 0.0f;
    bool catchingUp = false;
    int cellPosition = 0;
    float primeSeconds = 0.0f;
    double primeEnergy = 0.0;
    int primeSamples = 0;
    std::array<Biquad, 3> primeFilters;
    bool primingThisCell = false;
    bool resting = false;
    double cellFilteredEnergy = 0.0, cellDetectorEnergy = 0.0;

    Compressor::Settings compressorNow;
    // The compressor's curve: the energy it met and what it left of it, averaged over the
    // last kReductionSeconds of speech (over all of it while there is less), and that speech's seconds.
    double metEnergy = 0.0, leftEnergy = 0.0;
    float reductionSpeechSeconds = 0.0f;
    // The make-up's departure from the density's expectation (dB), and the density it is for.
    float makeupCorrectionDb = 0.0f;
    float lastDensity = -1.0f;
    // Speech tracked since priming, up to the settling time.
    float trackedSpeechSeconds = 0.0f;
};
