#pragma once

#include "dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Sibilance reduction with a dynamic bell cut: a side chain compares the power
// in a band around freqHz with the power of the voice body, and when the band
// wins on noise-like content the bell at freqHz is cut by up to 14 dB.
// The signal is delayed by lookaheadSamples whether the unit is on or off.
class DeEsser
{
public:
    struct Settings
    {
        bool enabled = false;
        bool listen = false;    // play the side chain's band instead
        float freqHz = 6000.0f; // 2500 .. 11000, the centre of the band and of the bell
        float amount = 0.45f;   // 0 .. 1 of the 14 dB cut, with a threshold that falls as it rises
        float width = 0.7f;     // 0 .. 1, narrow to wide: the bell's Q from 4.5 down to 1.2 (2.2 here)
    };

    DeEsser();

    void prepare (double newSampleRate, int newNumChannels);
    void reset() noexcept;

    // Settings for the next block; out-of-range values are clamped, non-finite ones ignored.
    // Filters redesign only when the frequency moves by more than 0.5 Hz or Q by more than 0.01.
    void setSettings (const Settings& wanted) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void process (juce::AudioBuffer<float>& buffer) noexcept;

    static int lookaheadSamplesFor (double rate) noexcept;
    static float qForWidth (float width) noexcept;
    static double bandQFor (double bellQ) noexcept;

    static constexpr double kMaxCutDb = 14.0;
    static constexpr int kBellUpdateInterval = 8; // samples between bell redesigns
    static constexpr double kWarmUpSeconds = 0.1; // about seven times the slowest side-chain time

    int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    float getGainReductionDb() const noexcept { return gainReductionDb; } // largest of the last block, 0 when off
    float getBellQ() const noexcept { return q; }
    double getBellCutDb() const noexcept { return currentCutDb; }      // the cut the bell is designed for
    double getZeroCrossRate() const noexcept { return zeroCrossRate; } // smoothed sign changes per sample
    const Biquad& getBell() const noexcept { return bell; }
    const Biquad& getSideChainBandPass (int stage) const noexcept { return stage == 0 ? bandPass1 : bandPass2; }

private:
    void computeCoefficients() noexcept;
    void designSideChainBand() noexcept;
    void designBellTrig() noexcept;
    void designBell() noexcept;
    bool hasFiniteState() const noexcept;
    template <int Channels>
    int cut (float* const* channels, int k, int n) noexcept;
    void restAsDelay (juce::AudioBuffer<float>& buffer, int channels, int startSample) noexcept;
    void wakeUp() noexcept;
    void clearSignalStateAfterBadInput() noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    Settings settings;
    float freqHz = 6000.0f; // the frequency and Q the filters are designed for
    float q = 2.2f;
    float gainReductionDb = 0.0f;

    //== filters ===============================================================
    Biquad bell;                      // dynamic peaking cut, one state per channel
    Biquad bandPass1, bandPass2;      // side chain: band around freqHz
    Biquad bodyHighPass, bodyLowPass; // side chain: voice body 150 .. 2500 Hz

    //== side-chain state ======================================================
    // sibPower, bodyPower: smoothed band and body power (linear); zeroCrossRate:
    // smoothed sign changes per sample; reductionDb: smoothed cut in dB;
    // currentCutDb: the cut the bell is designed for; prevSample: last side-chain sample.
    double sibPower = 1.0e-12, bodyPower = 1.0e-12;
    double zeroCrossRate = 0.0;
    double reductionDb = 0.0, currentCutDb = 0.0;
    float prevSample = 0.0f;

    double sibCoeff = 0.0, bodyCoeff = 0.0, zcCoeff = 0.0; // one-pole step sizes
    double attackCoeff = 0.0, releaseCoeff = 0.0;          // one-pole poles
    double mixCoeff = 0.0;
    double mix = 0.0; // smoothed on/off mix
    // resting: off with the mix at 0 in float, only the delay runs; warmUp: samples the mix
    // still waits after switching on from rest, while the side chain settles.
    bool resting = false;
    int warmUp = 0;

    int lookaheadSamples = 72;
    int lookIndex = 0;
    int sampleCounter = 0;         // samples since reset, at rest too, modulo kBellUpdateInterval
    std::vector<float> lookahead;  // input delay, interleaved by channel
    std::vector<float> listenRing; // band signal delay for the listen mode

    // The bell keeps its frequency and Q between cut updates: cache the trigonometry.
    double bellCosW0 = 1.0, bellAlpha = 0.0;
};
