#pragma once

#include "render/DeliveryCheck.h"
#include "render/LoudnessMeter.h"

// The loudness filters and the level sums of two signals of the same rate and channel count
// (a render's input and output), frame for frame in one loop: each signal's recursions are a
// chain of dependent steps, and two chains side by side take the time of one. Each meter's
// operations, their order and so every sum are those of its own process().
class SideBySideLevels
{
public:
    struct Signal
    {
        LoudnessMeter& loudness;
        AudiobookLevelMeter& levels;
        const juce::AudioBuffer<float>& buffer;
        int startSample;
    };

    // Measures numSamples frames of both; false (nothing measured) where this processor has no
    // side-by-side kernel or the meters are not in step, and each must measure on its own.
    static bool process (const Signal& a, const Signal& b, int numSamples) noexcept;

    // Whether the meters of a and b can run side by side: the same filters, channels and hop
    // lengths, and their hops at the same frame.
    static bool inStep (const Signal& a, const Signal& b) noexcept;

    static bool haveKernel() noexcept;

private:
    static void stereo (const Signal& a, const Signal& b, int numSamples) noexcept;
    static void mono (const Signal& a, const Signal& b, int numSamples) noexcept;
    static void finishHops (const Signal& a, const Signal& b) noexcept;
};
