#pragma once

#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <cmath>

namespace NoiseLearningDriver
{
// White noise of a given RMS level in dBFS (uniform: RMS = amplitude / sqrt 3).
inline std::vector<float> noiseAtDbfs (double rmsDb, int samples, uint32_t seed = 4242)
{
    return TestSignals::whiteNoise (std::pow (10.0, rmsDb / 20.0) * std::sqrt (3.0), samples, seed);
}

// Presses learn, plays `roomTone` on every channel, presses learn again and plays one more
// block so that the audio thread ends learning, as a user with a playing host would.
inline void learn (ProcessorHarness& h, const std::vector<float>& roomTone)
{
    const auto channels = h.processor.getTotalNumOutputChannels();
    h.processor.toggleNoiseLearning();
    auto audio = TestSignals::toBuffer (roomTone, channels);
    h.process (audio);
    h.processor.toggleNoiseLearning();
    juce::AudioBuffer<float> tail (channels, h.block);
    tail.clear();
    h.process (tail);
}

inline NoiseCaptureState stateOf (const MarloProcessor& p)
{
    return p.noiseLearning.captureState();
}
} // namespace NoiseLearningDriver
