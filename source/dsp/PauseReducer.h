#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Turns room tone down between phrases: a downward expander with a soft knee,
// a 120 ms hold, 3 dB of hysteresis and a limited range. The detector sees the
// undelayed input, the gain acts lookaheadSamples later, so the gain is open
// before a word reaches the output. The delay stays when the unit is off.
class PauseReducer
{
public:
    PauseReducer();

    void prepare (double newSampleRate, int newNumChannels);
    void reset() noexcept;

    // Plain settings for the next block; range is held to 0 .. 48 dB, release to 40 .. 250 ms.
    void setBlockSettings (bool enabledNow, float thresholdDbNow, float rangeDbNow, float releaseMsNow) noexcept;

    void process (juce::AudioBuffer<float>& buffer) noexcept;

    static int lookaheadSamplesFor (double rate) noexcept;

    // Target gain in dB (0 or negative) for a detector level that has closed the gate.
    float expansionGainDb (float levelDb, float thr) const noexcept;

    static constexpr float kHysteresisDb = 3.0f;
    static constexpr float kDetectorFloorDb = -120.0f;

    //== settings ==============================================================
    double sampleRate = 48000.0;
    int numChannels = 2;
    bool enabled = true;
    float thresholdDb = -40.0f;
    float thresholdOffsetDb = 0.0f;
    float ratio = 2.5f;
    float rangeDb = 18.0f;
    float kneeDb = 8.0f;
    float releaseMs = 130.0f;

    //== coefficients: one-pole poles, except mixCoeff (a step size) ==========
    // The detector and gain one-poles run in double: in float a 130 ms pole at
    // 48 kHz stalls about 0.006 dB short of its target.
    double envAttackCoeff = 0.0, envReleaseCoeff = 0.0;
    double gainAttackCoeff = 0.0, gainReleaseCoeff = 0.0;
    float mixCoeff = 0.002f;
    int holdSamples = 0;
    int lookaheadSamples = 1;

    //== state =================================================================
    // env: detector power (linear); gainDb: smoothed gain, dB, <= 0; holdCounter:
    // samples of hold left; open: speech seen and not yet closed; mix: on/off mix.
    int holdCounter = 0;
    int delayIndex = 0;
    bool open = false;
    double env = 0.0;
    double gainDb = 0.0;
    float mix = 1.0f;
    std::vector<float> delay; // look-ahead, interleaved by channel

    //== published: largest reduction of the last block, dB, 0 when disabled ====
    float gainReductionDb = 0.0f;

private:
    void computeCoefficients() noexcept;
    void clearSignalStateAfterBadInput() noexcept;
};
