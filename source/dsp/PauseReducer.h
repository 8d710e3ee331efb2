#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Turns room tone down between phrases: a downward expander with a soft knee,
// a 120 ms hold, 3 dB of hysteresis and a limited range. The detector sees the
// undelayed input, the gain acts lookaheadSamples later, so the gain is open
// before a word reaches the output. The delay stays when the unit is off. Off and
// faded out, the output is the delayed input and only the gate's detector runs on, so
// that switched on again the unit is where it would have been had it stayed on.
class PauseReducer
{
public:
    struct Settings
    {
        bool enabled = true;
        float thresholdDb = -40.0f;
        float rangeDb = 18.0f;    // 0 .. 48, the deepest reduction
        float releaseMs = 130.0f; // 40 .. 250, how fast the gain closes
    };

    PauseReducer();

    void prepare (double newSampleRate, int newNumChannels);
    void reset() noexcept;

    // Settings for the next block; range and release are clamped, non-finite values ignored.
    // The release pole is recomputed only when the release moves by more than 0.1 ms.
    void setSettings (const Settings& wanted) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void process (juce::AudioBuffer<float>& buffer) noexcept;

    static int lookaheadSamplesFor (double rate) noexcept;
    int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    float getGainReductionDb() const noexcept { return gainReductionDb; } // largest of the last block, 0 when off
    bool isOpen() const noexcept { return open; }                         // speech seen and the gate not yet closed
    double getGainAttackPole() const noexcept { return gainAttackCoeff; }
    double getGainReleasePole() const noexcept { return gainReleaseCoeff; }

    static constexpr float kHysteresisDb = 3.0f;
    static constexpr float kDetectorFloorDb = -120.0f;
    static constexpr float kRatio = 2.5f;
    static constexpr float kKneeDb = 8.0f;

private:
    // Target gain in dB (0 or negative) for a detector level that has closed the gate.
    float expansionGainDb (float levelDb, float thr) const noexcept;
    void computeCoefficients() noexcept;
    void clearSignalStateAfterBadInput() noexcept;
    struct Gate;
    template <int Fixed>
    void processAwake (juce::AudioBuffer<float>& buffer, int k) noexcept;
    void restAsDelay (juce::AudioBuffer<float>& buffer, int channels, int startSample) noexcept;
    void wakeUp() noexcept;
    void computeRestPoles() noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    Settings settings;

    //== coefficients: one-pole poles, except mixCoeff (a step size) ==========
    // The detector and gain one-poles run in double: in float a 130 ms pole at
    // 48 kHz stalls about 0.006 dB short of its target. The detector rises and falls
    // with the same 25 ms pole.
    double envCoeff = 0.0;
    double gainAttackCoeff = 0.0, gainReleaseCoeff = 0.0;
    float mixCoeff = 0.002f;
    int holdSamples = 0;
    int lookaheadSamples = 1;
    // At rest the gate steps once per kRestStep samples, with its poles to that power.
    static constexpr int kRestStep = 16;
    double restEnvPole = 0.0, restAttackPole = 0.0, restReleasePole = 0.0;

    //== state =================================================================
    // env: detector power (linear); gainDb: smoothed gain, dB, <= 0; holdCounter:
    // samples of hold left; open: speech seen and not yet closed; mix: on/off mix.
    int holdCounter = 0;
    int delayIndex = 0;
    bool open = false;
    double env = 0.0;
    double gainDb = 0.0;
    float mix = 1.0f;
    // resting: off with the mix at 0; restPower, restCount: the detector power summed over
    // the samples of the rest step under way, and how many.
    bool resting = false;
    double restPower = 0.0;
    int restCount = 0;
    std::vector<float> delay; // look-ahead, interleaved by channel

    float gainReductionDb = 0.0f;
};
