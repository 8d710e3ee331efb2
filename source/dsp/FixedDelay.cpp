/*
 * Delays each channel through its own ring, swapping new samples for old ones at one shared
 * position; until prepare sets a positive delay, process leaves the audio untouched.
 */
#include "dsp/FixedDelay.h"

#include <algorithm>

void FixedDelay::prepare (int numChannels, int delaySamples)
{
    delay = std::max (0, delaySamples);
    rings.assign ((size_t) std::max (1, numChannels), std::vector<float> ((size_t) std::max (1, delay), 0.0f));
    position = 0;
}

void FixedDelay::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    position = 0;
}

void FixedDelay::process (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    if (delay == 0)
        return;

    const auto channels = std::min (numChannels, (int) rings.size());
    const auto n = buffer.getNumSamples();
    // Each channel starts from this same slot, so the member moves only after the loop.
    const auto startPosition = position;

    for (int c = 0; c < channels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto& ring = rings[(size_t) c];
        auto pos = startPosition;
        for (int i = 0; i < n; ++i)
        {
            const auto y = ring[(size_t) pos];
            ring[(size_t) pos] = data[i];
            data[i] = y;
            pos = pos + 1 == delay ? 0 : pos + 1;
        }
    }
    // Holds for blocks longer than the ring too: (3 + 9) % 5 = 2.
    position = (int) ((startPosition + (int64_t) n) % delay);
}
