#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Keeps samples that no voice can hold out of the filter and spectral states:
// one NaN inside an IIR state would make every later output NaN.
class SignalGuard
{
public:
    // Largest magnitude let through: +60 dBFS, far above any real input.
    static constexpr float kMaxMagnitude = 1000.0f;

    // Replaces NaN, infinity and magnitudes above kMaxMagnitude by silence;
    // returns true when any sample was changed.
    static bool sanitize (juce::AudioBuffer<float>& buffer) noexcept;

    static bool isFinite (const juce::AudioBuffer<float>& buffer) noexcept;
};
