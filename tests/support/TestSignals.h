/*
 * Generates mono float waveforms, copies them across the channels of a JUCE buffer and measures
 * the result. No state is kept between calls, so equal arguments give equal samples. The level
 * measurements return linear amplitude, which toDb converts to decibels.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// Small, deterministic signals and measurements shared by the tests.
namespace TestSignals
{
inline std::vector<float> sine (double sampleRate, double frequencyHz, double amplitude, int numSamples, double phase = 0.0)
{
    std::vector<float> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = (float) (amplitude * std::sin (phase + 2.0 * std::numbers::pi * frequencyHz * i / sampleRate));
    return v;
}

// Uniform white noise in [-amplitude, amplitude) from a fixed seed.
inline std::vector<float> whiteNoise (double amplitude, int numSamples, uint32_t seed = 12345)
{
    std::vector<float> v ((size_t) numSamples);
    for (auto& x : v)
    {
        // Unsigned overflow wraps modulo 2^32, which keeps the sequence well defined and
        // repeatable.
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits, the least random ones here, are dropped; a remaining 2^23 gives 0.5,
        // hence 0.0.
        x = (float) (amplitude * ((double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0));
    }
    return v;
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    // An empty range yields 0 instead of 0/0.
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

// The floor keeps silence finite, at -240 dB.
inline double toDb (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1.0e-12)); }

inline double peak (const float* x, int n)
{
    double p = 0.0;
    // A NaN sample loses this comparison and leaves p unchanged, so only allFinite reveals it.
    for (int i = 0; i < n; ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// A buffer whose channels all hold `signal`.
inline juce::AudioBuffer<float> toBuffer (const std::vector<float>& signal, int numChannels)
{
    juce::AudioBuffer<float> b (numChannels, (int) signal.size());
    for (int c = 0; c < numChannels; ++c)
        b.copyFrom (c, 0, signal.data(), (int) signal.size());
    return b;
}
} // namespace TestSignals
