#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A multi-channel delay of a fixed number of samples: the look-ahead path of a
// module, and the stand-in for a module that only delays.
class FixedDelay
{
public:
    void prepare (int numChannels, int delaySamples);
    void reset() noexcept;

    // Delays the first min(numChannels, prepared channels) channels in place.
    void process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    // Pushes one sample of one channel and returns the sample delaySamples ago.
    float pushSample (int channel, float x) noexcept
    {
        auto& ring = rings[(size_t) channel];
        const auto y = ring[(size_t) position];
        ring[(size_t) position] = x;
        return y;
    }
    void advance() noexcept { position = position + 1 == delay ? 0 : position + 1; }

    int getDelaySamples() const noexcept { return delay; }
    int getNumChannels() const noexcept { return (int) rings.size(); }

private:
    std::vector<std::vector<float>> rings; // one ring of `delay` samples per channel
    int delay = 0;                         // samples
    int position = 0;                      // common read/write index
};
