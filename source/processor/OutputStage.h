#pragma once

#include "dsp/SoftLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The last units before the host: the output trim, the true-peak limiter, the safety
// clipper and the mono check. Off, the limiter still delays the signal by its look-ahead
// and the clipper still measures; trim and mono check do nothing.
class OutputStage
{
public:
    struct Settings
    {
        bool enabled = true;
        float trimDb = 0.0f;       // before the limiter, so a boost can never push the output over the ceiling
        float ceilingDbtp = -1.0f; // the limiter's and the clipper's ceiling
        SoftLimiter::Speed limiterSpeed = SoftLimiter::autoSpeed;
        bool monoCheck = false;      // both channels carry the mix (two channels or more)
        bool measureTruePeak = true; // for the output meter only (getTruePeak reads 0 without it)
    };

    // A side of the mono check counts as empty once it stayed under the silence level for
    // this many samples (a control-grid cell).
    static constexpr int monoQuietSamples = 512;

    static int delaySamplesFor (double sampleRate) { return SoftLimiter::delaySamplesFor (sampleRate); }

    // Settings given before prepare take effect without a fade.
    void prepare (double sampleRate, int numChannels);
    void reset() noexcept;
    void setSettings (const Settings& wanted) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Readings of the last process call: the inter-sample peak of what left the clipper
    // (linear), and the larger of the clipper's overshoot and the limiter's reduction (dB).
    float getTruePeak() const noexcept { return safetyClipper.getBlockPeak(); }
    float getReductionDb() const noexcept;

private:
    void applyMonoCheck (juce::AudioBuffer<float>& buffer) noexcept;

    Settings settings;
    float trimGain = 1.0f;
    bool monoCheckOn = false;
    SoftLimiter limiter;
    SafetyClipper safetyClipper;
    std::array<int, 2> monoQuiet { monoQuietSamples, monoQuietSamples }; // samples each side stayed silent
};
